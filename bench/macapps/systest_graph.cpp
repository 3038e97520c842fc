// The transaction graph and its text table for the largest single test the
// tables allow (a 4 GiB file in 120,000-byte frames: 35,791 transactions a
// phase) and for 1,000, each beside writing the same characters into a
// std::string in the same run. The time counts the shown window's text view
// taking the table over and the window painting the graph and the table, at
// the next turn of the loop; graph_cpu_s is the thread's own processor time
// of the same, which other programs on the core do not lengthen.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "TarnSystemTest/diskthumpgraph.h"
#include "appkit/recordinggraphicscontext.h"
#include "appkit/testharness.h"
#include "appkit/window.h"

namespace {

appkit::PropertyArray rates(size_t count, float base) {
    appkit::PropertyArray points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i) points.emplace_back(appkit::Point{float(i), base + float(i % 97)});
    return points;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void GraphAndTable(benchmark::State& state) {
    appkit::test::ensureApplication();
    const auto count = static_cast<size_t>(state.range(0));
    appkit::Window window({{0, 0}, {520, 330}});
    auto& text = window.contentView().addSubview(std::make_unique<appkit::TextView>(appkit::Rect{0, 0, 520, 330}));
    auto& graph = window.contentView().addSubview(std::make_unique<DiskThumpGraph>(appkit::Rect{0, 0, 520, 330}));
    graph.setTextView(&text);
    // Shown, so that the editor lays the table out as the program's window does.
    window.makeKeyAndOrderFront();
    // Two sweeps taken in turn, so that every iteration's table is new to
    // the window, as each test's is.
    const auto sweep = [&](float base) {
        return std::array{appkit::GraphDictionary{{"GraphData", rates(count, base + 400)},
                                                  {"GraphColor", appkit::Color::calibrated(0, 0.5f, 0, 1)},
                                                  {"GraphLegend", std::string("Read")},
                                                  {"GraphTitle", std::string("I/O Transactions")},
                                                  {"GraphXLabel", std::string("Frame")},
                                                  {"GraphYLabel", std::string("MB/sec")},
                                                  {"GraphXTicks", int64_t{10}}},
                          appkit::GraphDictionary{{"GraphData", rates(count, base + 300)},
                                                  {"GraphColor", appkit::Color::calibrated(0, 0, 0.8f, 1)},
                                                  {"GraphLegend", std::string("Write")}}};
    };
    const std::array sweeps{sweep(0), sweep(1)};
    size_t turn = 0;
    double graphSeconds = 0, graphCpuSeconds = 0, stringSeconds = 0;
    size_t characters = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadSeconds();
        const auto& [read, write] = sweeps[turn++ % sweeps.size()];
        graph.resetArrays();
        graph.addGraph(read);
        graph.addGraph(write);
        appkit::RecordingGraphicsContext gc;
        graph.drawRect(gc, graph.bounds());
        graph.setNeedsDisplay();
        graph.updateTextView();
        // The window takes the new table over and paints at the next turn of its loop.
        appkit::test::processEvents();
        graphSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        graphCpuSeconds += threadSeconds() - cpuStart;
        characters = text.length();

        // The reference: the same characters, cell by cell, into a string.
        start = std::chrono::steady_clock::now();
        std::string plain;
        char cell[32];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(cell, sizeof cell, "%04.1f      ", double(i));
            plain += cell;
            std::snprintf(cell, sizeof cell, "%3.1f      ", 400.0 + double(i % 97));
            plain += cell;
            std::snprintf(cell, sizeof cell, "%3.1f      ", 300.0 + double(i % 97));
            plain += cell;
            plain += '\n';
        }
        benchmark::DoNotOptimize(plain.data());
        stringSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["graph_s"] = graphSeconds / double(state.iterations());
    state.counters["graph_cpu_s"] = graphCpuSeconds / double(state.iterations());
    state.counters["string_s"] = stringSeconds / double(state.iterations());
    state.counters["ratio"] = stringSeconds > 0 ? graphSeconds / stringSeconds : 0;
    state.counters["characters"] = double(characters);
}

}  // namespace

BENCHMARK(GraphAndTable)->Arg(1000)->Arg(35791)->Iterations(3)->Unit(benchmark::kMillisecond);
