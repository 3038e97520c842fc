// The disk engine against dd with direct I/O on the same file, the same
// block size and the same folder, in the same run. TARN_BENCH_DISK_FOLDER
// (default: the current folder, the build folder when run from there),
// TARN_BENCH_DISK_FILE_SIZE (default 1 GiB) and TARN_BENCH_DISK_FRAME_SIZE
// (default 4 MiB) choose the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TarnSystemTest/diskthumpthread.h"
#include "files/uncached.h"
#include "foundation/log.h"

namespace {

uint64_t setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    // An unset or empty variable gives the fallback; a value not starting with digits parses as 0.
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    // Quotes for the shell; each ' becomes '\'', so a'b turns into 'a'\''b'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// dd's figure for the command, in MB/s of 1,048,576 bytes; 0 when it fails.
double ddSpeed(const std::string& command) {
    // dd writes its summary to standard error, so it is merged into the pipe.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return 0;
    std::string output;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) output += line;
    // A failing dd, or one that did not exit normally, reports 0.
    if (pclose(pipe) != 0) return 0;
    // "<bytes> bytes (...) copied, <seconds> s, ..."
    unsigned long long bytes = 0;
    double seconds = 0;
    const size_t copied = output.find("copied, ");
    // The byte count begins the line holding "copied, "; when that is the first line, rfind gives
    // npos and npos + 1 wraps to 0, the start of the output. The seconds follow the 8 characters
    // of "copied, ".
    if (copied == std::string::npos || std::sscanf(output.c_str() + output.rfind('\n', copied) + 1, "%llu", &bytes) != 1 ||
        std::sscanf(output.c_str() + copied + 8, "%lf", &seconds) != 1 || seconds <= 0) {
        return 0;
    }
    // For example 1073741824 bytes in 2 s gives 512.
    return static_cast<double>(bytes) / seconds / 1048576.0;
}

struct DdFigures {
    double write = 0;
    double read = 0;
};

DdFigures runDd(const std::string& file, uint64_t fileSize, uint32_t frame, bool sync) {
    {
        // The file is recreated empty and reserved at full size before dd writes, and conv=notrunc
        // keeps that size; the scope ends before dd opens it.
        const fnd::FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0640));
        files::reserveFileSize(fd.get(), static_cast<int64_t>(fileSize));
    }
    // Whole frames only: 1 GiB / 4 MiB = 256 blocks, any remainder left out.
    const std::string count = std::to_string(fileSize / frame);
    const std::string bs = std::to_string(frame);
    DdFigures figures;
    figures.write = ddSpeed("dd if=/dev/zero of=" + quoted(file) +
                            " bs=" + bs + " count=" + count + " oflag=direct" + (sync ? ",sync" : "") +
                            " conv=notrunc,fdatasync");
    figures.read = ddSpeed("dd if=" + quoted(file) + " of=/dev/null bs=" + bs + " count=" + count + " iflag=direct");
    // Removed so the next run recreates it.
    unlink(file.c_str());
    return figures;
}

struct EngineFigures {
    double write = 0;
    double read = 0;
};

EngineFigures runEngine(const std::shared_ptr<Volume>& volume, uint64_t fileSize, uint32_t frame, int32_t api) {
    DiskThumpThread engine;
    engine.setVolume(volume);
    engine.setIoAPI(api);
    engine.setFrameSize(frame);
    engine.setFileSize(fileSize);
    engine.setState(kThumpRunning);
    engine.runThread(nullptr);
    // The speeds are read after runThread returns.
    return {engine.writeSpeed(), engine.readSpeed()};
}

void DiskEngineAgainstDd(benchmark::State& state) {
    const int32_t api = static_cast<int32_t>(state.range(0));
    const std::string folder = std::getenv("TARN_BENCH_DISK_FOLDER") ? std::getenv("TARN_BENCH_DISK_FOLDER")
                                                                     : std::filesystem::current_path().string();
    const uint64_t fileSize = setting("TARN_BENCH_DISK_FILE_SIZE", 1ull << 30);
    const auto frame = static_cast<uint32_t>(setting("TARN_BENCH_DISK_FRAME_SIZE", 4u << 20));
    auto volume = std::make_shared<Volume>(Volume::folder(folder, 0, 0));
    const std::string file = volume->path() + "/DiskThumpTest0.dtt";
    // Collects the log messages of every run; the last one naming transfers becomes the label.
    fnd::LogCapture quiet;
    EngineFigures engine;
    DdFigures dd;
    int iteration = 0;
    for (auto _ : state) {
        // Whichever goes first meets the device fresh: take turns.
        if (iteration++ % 2 == 0) {
            engine = runEngine(volume, fileSize, frame, api);
            // dd adds sync to its direct writes only for the Unix API.
            dd = runDd(file, fileSize, frame, api == kUnixAPI);
        } else {
            dd = runDd(file, fileSize, frame, api == kUnixAPI);
            engine = runEngine(volume, fileSize, frame, api);
        }
    }
    // Each iteration overwrites the figures, so these are the last iteration's.
    state.counters["engine_write_MBps"] = engine.write;
    state.counters["engine_read_MBps"] = engine.read;
    state.counters["dd_write_MBps"] = dd.write;
    state.counters["dd_read_MBps"] = dd.read;
    state.counters["write_ratio"] = dd.write > 0 ? engine.write / dd.write : 0;
    state.counters["read_ratio"] = dd.read > 0 ? engine.read / dd.read : 0;
    for (const auto& message : quiet.messages()) {
        // The last character of the message is dropped.
        if (message.find("transfers") != std::string::npos) state.SetLabel(message.substr(0, message.size() - 1));
    }
}

}  // namespace

// Two iterations, so each order of engine and dd runs once for each API.
BENCHMARK(DiskEngineAgainstDd)->Arg(kMacAPI)->Arg(kUnixAPI)->Iterations(2)->Unit(benchmark::kSecond);
