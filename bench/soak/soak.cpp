// The soak: capture and play-out in real time on a simulated TARN 2 whose
// card gives its verticals at 29.97 and moves its DMA at its bus's rate,
// through the free-running simulated Muxer, for as long as asked.
//
//   soak [--capture SECONDS] [--play SECONDS] [--both SECONDS]
//        [--folder DIR] [--loop-frames N] [--keep]
//   soak --recover FILE
//
// --capture records 1080i29.97 'v210' from the card's input (the
// frame-number signal) through the digitizer into a movie file in the
// folder, then reads the file back against what the input sent. --play
// plays a 1080 'v210' movie of N frames of that signal (made in the folder
// first) through the player's road, looped, and checks the frame on air
// after every vertical. --both does the two at once on the one card. Runs
// go in the order given. Each prints the frames expected, captured or
// shown, dropped, repeated, out of order, doubled and checked byte for
// byte, the resident memory at its peak, after the first minute and at the
// end, the write rate, the process's CPU time and the load. Files are
// removed afterwards unless --keep is given. --recover reads back a capture
// the soak was killed in the middle of (kill it while it captures, with
// --keep or not): the file as the movie layer recovers it, each frame
// against the input's, then saved in place and read by ffprobe.
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TarnTV/playerregistration.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/toolbox/process.h"
#include "soakcapture.h"
#include "soakframes.h"
#include "soakplayout.h"
#include "soakrecover.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::vector<std::pair<std::string, double>> runs;  // kind and seconds
    std::string folder = ".";
    uint32_t loopFrames = 300;
    bool keep = false;
    std::string recover;  // a killed capture's file
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "--capture" || arg == "--play" || arg == "--both") && hasValue) {
            options->runs.emplace_back(arg.substr(2), std::atof(argv[++i]));
        } else if (arg == "--folder" && hasValue) {
            options->folder = argv[++i];
        } else if (arg == "--loop-frames" && hasValue) {
            options->loopFrames = uint32_t(std::max(2, std::atoi(argv[++i])));
        } else if (arg == "--recover" && hasValue) {
            options->recover = argv[++i];
        } else if (arg == "--keep") {
            options->keep = true;
        } else {
            return false;
        }
    }
    return !options->runs.empty() || !options->recover.empty();
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double Megabytes(uint64_t bytes) { return double(bytes) / 1e6; }

// The settings of the card while it captures and plays 1080i29.97 'v210'.
QYX::Brisa::Settings V210At1080i() {
    QYX::Brisa::Settings s;
    s.videoFormat = MAVK_FORMAT_1080i_5994;
    s.frameRate = MAVK_FRAMERATE_2997;
    s.frameGeometry = MAVK_FG_1920x1080;
    s.standard = MAVK_STANDARD_1080;
    s.videoInFormat = s.videoOutFormat = MAVK_FBF_10BIT_YCBCR;
    return s;
}

// Memory and time while a run goes on, sampled by the main thread.
class Watchman {
public:
    Watchman() : start_(Clock::now()), cpu_(CpuSeconds()), load_(LoadAverage()) {}
    void Sample() {
        const soak::MemoryUse use = soak::ReadMemoryUse();
        peak_ = std::max(peak_, use.now);
        if (afterMinute_ == 0 && Seconds() >= 60) afterMinute_ = use.now;
    }
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
    // The run's end: its CPU time is what it took until now, before the checks.
    void Stop() {
        cpuUsed_ = CpuSeconds() - cpu_;
        seconds_ = Seconds();
        Sample();
        atStop_ = soak::ReadMemoryUse().now;
    }
    void Print(uint64_t frames) const {
        const soak::MemoryUse use = soak::ReadMemoryUse();
        std::printf("  memory: peak RSS %.1f MB while running (process peak %.1f MB), %.1f MB at the run's end, "
                    "%.1f MB after the checks",
                    Megabytes(peak_), Megabytes(use.peak), Megabytes(atStop_), Megabytes(use.now));
        if (afterMinute_ != 0) {
            std::printf(", growth from the first minute to the run's end %+.1f MB",
                        Megabytes(atStop_) - Megabytes(afterMinute_));
        }
        std::printf("\n  CPU while running: %.1f s of the process (%.0f%% of a core)", cpuUsed_,
                    100 * cpuUsed_ / std::max(seconds_, 1e-9));
        if (frames > 0) std::printf(", %.2f ms a frame", 1000 * cpuUsed_ / double(frames));
        std::printf("\n  load: %s at the start, %s at the end (%u cores)\n", load_.c_str(), LoadAverage().c_str(),
                    std::thread::hardware_concurrency());
    }

private:
    Clock::time_point start_;
    double cpu_;
    std::string load_;
    uint64_t peak_ = 0;
    uint64_t afterMinute_ = 0;
    double cpuUsed_ = 0, seconds_ = 0;
    uint64_t atStop_ = 0;
};

// Runs `work` on its own thread, over and over until `stop`, with a short rest between.
std::thread Loop(std::atomic<bool>& stop, std::function<void()> work, std::chrono::microseconds rest) {
    return std::thread([&stop, work = std::move(work), rest] {
        while (!stop) {
            work();
            std::this_thread::sleep_for(rest);
        }
    });
}

void PrintCapture(const soak::CaptureRun& run, const std::string& probe, bool probeSilent) {
    const soak::CaptureFigures& f = run.Figures();
    std::printf("  capture: frames expected %llu, captured %llu, dropped %llu, repeated 0, out of order %llu, doubled "
                "%llu, bytes checked equal %llu of %llu frames, at another time than the input's %llu\n",
                (unsigned long long)f.expected, (unsigned long long)f.captured, (unsigned long long)f.dropped,
                (unsigned long long)f.outOfOrder, (unsigned long long)f.doubled, (unsigned long long)f.checkedEqual,
                (unsigned long long)f.captured, (unsigned long long)f.mistimed);
    std::printf("  the Muxer dropped %llu captured frame(s) from the movie's first frame to its last%s\n",
                (unsigned long long)f.muxerDropped, f.muxerDropped == f.dropped ? "" : ": NOT the movie's count");
    std::printf("  write: %.1f GB in %.1f s, %.1f MB/s; the slowest frame took %.1f ms to add, %llu over 100 ms\n",
                Megabytes(f.bytesWritten) / 1000, f.seconds, Megabytes(f.bytesWritten) / std::max(f.seconds, 1e-9),
                f.slowestAddMs, (unsigned long long)f.slowAdds);
    std::printf("  write queue: %llu adds waited for room, the longest %.1f ms; %.0f MB held at most of a %.0f MB ring\n",
                (unsigned long long)f.queue.waitsForRoom, f.queue.longestWaitSeconds * 1000,
                double(f.queue.mostHeldBytes) / 1e6, double(f.queue.ringBytes) / 1e6);
    if (f.lostToTheDisk > 0) {
        std::printf("  lost to the disk: %llu frames added and then not written (error %d)\n",
                    (unsigned long long)f.lostToTheDisk, f.lostError);
    }
    if (!f.failure.empty()) std::printf("  FAILURE: %s\n", f.failure.c_str());
    if (!probe.empty()) std::printf("  ffprobe%s: %s", probeSilent ? " (nothing on its error output)" : " SAID ERRORS", probe.c_str());
}

void PrintPlay(const soak::PlayRun& run) {
    const soak::PlayFigures& f = run.Figures();
    std::printf("  play-out: frames expected %llu, shown %llu, dropped %llu, repeated %llu, out of order %llu, doubled "
                "%llu, bytes checked equal on air %llu, not the movie's %llu, verticals unwatched %llu\n",
                (unsigned long long)f.expected, (unsigned long long)f.shown, (unsigned long long)f.dropped,
                (unsigned long long)f.repeated, (unsigned long long)f.outOfOrder, (unsigned long long)f.doubled,
                (unsigned long long)f.checkedEqual, (unsigned long long)f.notTheMovie, (unsigned long long)f.unwatched);
    if (!run.Failure().empty()) std::printf("  FAILURE: %s\n", run.Failure().c_str());
}

// The Muxer's counts over the whole run, the card's idle moments and a
// capture's set-up and end among them; its log's "dropped in all" counts
// from when it opened.
void PrintMuxer(const muxersim::SimMuxer& muxer, uint32_t drops, uint32_t repeats, uint64_t late) {
    std::printf("  Muxer, over the run: captured frames dropped %u (%u since it opened, its log's \"dropped in all\"), "
                "output frames repeated %u, late verticals %llu (each a captured frame dropped while capturing, an "
                "output frame repeated while playing, or neither)\n",
                muxer.DroppedCaptures() - drops, muxer.DroppedCaptures(), muxer.RepeatedOutputs() - repeats,
                (unsigned long long)(muxer.LateVerticals() - late));
}

// One run: capture, play or both for `seconds`.
void Run(const std::string& kind, double seconds, const Options& options, muxersim::SimMuxer& muxer,
         cardsim::SimCard& card, const std::string& playMovie, const std::vector<uint64_t>& hashes) {
    const bool capturing = kind != "play", playing = kind != "capture";
    const std::string capturePath = options.folder + "/soak-capture.mov";
    std::printf("%s: %.0f s of 1080i29.97 'v210'%s\n", kind.c_str(), seconds,
                capturing ? (" captured into " + capturePath).c_str() : "");
    std::fflush(stdout);
    const uint32_t drops = muxer.DroppedCaptures(), repeats = muxer.RepeatedOutputs();
    const uint64_t late = muxer.LateVerticals();
    Watchman watchman;
    std::unique_ptr<soak::CaptureRun> capture;
    std::unique_ptr<soak::PlayRun> play;
    std::atomic<bool> stop{false}, playing_{false};
    std::vector<std::thread> threads;
    if (playing) {
        play = std::make_unique<soak::PlayRun>(muxer, card, playMovie, hashes);
        threads.push_back(std::thread([&] {
            quicktime::SetProcessSignature('ZbTV');
            if (!play->Start()) return;
            playing_ = true;
            while (!stop) {
                play->Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            play->Finish();
        }));
        threads.push_back(Loop(stop, [&] { play->Watch(); }, std::chrono::microseconds(500)));
    }
    if (capturing) {
        capture = std::make_unique<soak::CaptureRun>(muxer, capturePath);
        if (capture->Start()) threads.push_back(Loop(stop, [&] { capture->Poll(); }, std::chrono::microseconds(1000)));
    }
    while (watchman.Seconds() < seconds) {
        watchman.Sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    stop = true;
    for (std::thread& t : threads) t.join();
    // Nothing more of the input is taken, nor dropped for want of a taker.
    if (capture) capture->StopRecording();
    watchman.Stop();
    uint64_t frameCount = 0;
    // The input's frames, drawn again as the card drew them, in the set-up the card had.
    QYX::Brisa::Settings input;
    muxer.GetSettings(input);
    soak::SignalFrames sent(input);
    if (capture) {
        capture->Finish(sent);
        frameCount += capture->Figures().captured;
    }
    if (play) frameCount += play->Figures().shown;
    PrintMuxer(muxer, drops, repeats, late);
    if (play) PrintPlay(*play);
    if (capture) {
        std::string probe;
        const bool silent = capture->Check(sent, &probe);
        PrintCapture(*capture, probe, silent);
        if (!options.keep) std::filesystem::remove(capturePath);
    }
    watchman.Print(frameCount);
    std::fflush(stdout);
}

}  // namespace

constexpr const char* kUsage =
    "usage: soak [--capture SECONDS] [--play SECONDS] [--both SECONDS] [--folder DIR] [--loop-frames N] [--keep]\n"
    "       soak --recover FILE\n";

constexpr const char* kHelp =
    "Capture and play-out in real time on a simulated TARN 2 of its own, through the simulated Muxer.\n"
    "  --capture SECONDS   1080i29.97 'v210' from the card's input into DIR/soak-capture.mov, then checked\n"
    "  --play SECONDS      a 1080 'v210' movie of N frames (DIR/soak-play.mov) played out, looped, and checked\n"
    "  --both SECONDS      the two at once on the one card\n"
    "  --folder DIR        where the movies are written (default: the current folder)\n"
    "  --loop-frames N     the frames of the played movie (default 300)\n"
    "  --keep              keep the movies (removed at the end unless given)\n"
    "  --recover FILE      a capture the soak was killed in: recovered, checked against the input, saved, probed\n"
    "Runs go in the order given. 1080 'v210' takes 166 MB of disk a second.\n";

int main(int argc, char** argv) {
    Options options;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!options.recover.empty()) {
        EnterMovies();
        soak::SignalFrames frames(V210At1080i());
        return soak::RecoverKilledCapture(options.recover, frames) ? 0 : 1;
    }
    struct statvfs disk {};
    if (statvfs(options.folder.c_str(), &disk) == 0) {
        std::printf("folder %s: %.1f GB free\n", options.folder.c_str(),
                    double(disk.f_bavail) * double(disk.f_frsize) / 1e9);
    }
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
    config.clock = cardsim::ClockMode::RealTime;
    config.dmaPaced = true;
    cardsim::ScopedSimCards cards{config};
    {
        muxersim::SimMuxerOptions muxerOptions;
        muxerOptions.mode = muxersim::SimMuxerMode::Free;
        // Its late verticals and held pictures are said as they happen.
        muxerOptions.logToFoundation = true;
        muxersim::ScopedSimMuxer muxer(muxerOptions);
        if (!muxer) {
            std::fprintf(stderr, "soak: no simulated Muxer\n");
            return 1;
        }
        muxer->ChangeSignal([](muxersim::InputSignal& signal) { signal.SetKind(muxersim::SignalKind::FrameNumber); });
        EnterMovies();
        quicktime::SetProcessSignature('ZbTV');
        RegisterPlaybackComponents(true);
        const std::string playMovie = options.folder + "/soak-play.mov";
        std::vector<uint64_t> hashes;
        for (const auto& [kind, seconds] : options.runs) {
            if (kind != "capture" && hashes.empty()) {
                soak::SignalFrames frames(V210At1080i());
                hashes = soak::MakePlayOutMovie(playMovie, frames, options.loopFrames);
                if (hashes.empty()) {
                    std::fprintf(stderr, "soak: cannot make the movie to play at %s\n", playMovie.c_str());
                    return 1;
                }
            }
            Run(kind, seconds, options, *muxer.get(), cards[0], playMovie, hashes);
        }
        if (!options.keep) std::filesystem::remove(playMovie);
        quicktime::ResetComponentsForTests();
    }
    return 0;
}
