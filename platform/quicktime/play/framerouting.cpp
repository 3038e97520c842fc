#include "quicktime/play/framerouting.h"

#include <chrono>
#include <optional>

#include "foundation/log.h"
#include "quicktime/play/playbackstate.h"
#include "quicktime/play/videooutput.h"

namespace quicktime {

namespace {

// Whether the movie's time has passed the frame in the direction of play.
bool Passed(const TrackFrame& frame, int64_t t, bool forward) {
    return forward ? frame.start + frame.duration <= t : frame.start > t;
}

// The frames from `from` up to, not counting, `to`.
int FramesBetween(Movie movie, uint32_t track, TrackFrame from, const TrackFrame& to, bool forward) {
    constexpr int kMostCounted = 100000;
    int frames = 0;
    while (from.Valid() && from != to && frames < kMostCounted) {
        ++frames;
        from = NeighbourFrame(movie, track, from, forward);
    }
    return frames;
}

uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Frames that missed the output as its totals say them, by PlayTrouble.
constexpr fnd::TroubleTally::Describe kPlayTroubles[] = {
    [](uint64_t times, uint64_t frames) {
        return fnd::format("frames refused as too late %llu more time(s), %llu frame(s) refused or passed over in all",
                           static_cast<unsigned long long>(times), static_cast<unsigned long long>(frames));
    },
    [](uint64_t times, uint64_t frames) {
        return fnd::format("the movie ran past frames %llu more time(s), %llu frame(s) in all, before they reached "
                           "its video output",
                           static_cast<unsigned long long>(times), static_cast<unsigned long long>(frames));
    },
};

// How often an output that failed is offered a frame: often enough that it
// shows the movie again a moment after it works, seldom enough that the
// frame's reading and drawing cost nothing worth a core.
constexpr std::chrono::seconds kOfferInterval{1};

bool Before(const TrackFrame& a, const TrackFrame& b, bool forward) {
    return forward ? a.start < b.start : a.start > b.start;
}

}  // namespace

FrameRouting::FrameRouting()
    : trouble_(kPlayTroubles, "Since the line before, while the movie played: ",
               [](const std::string& line) { fnd::log(line); }) {}

FrameRouting::~FrameRouting() { trouble_.End(); }

void FrameRouting::SetWorld(CGrafPtr world) {
    if (world == world_) return;
    const CGrafPtr old = world_;
    world_ = world;
    if (output_ && destination_.port != old) return;
    // The old world (the movie's, or the output's echo port) may go as soon
    // as the caller has a new one in place.
    routers_.clear();
    redraw_ = true;
}

void FrameRouting::SetVideoOutput(ComponentInstance output, GWorldPtr outputWorld) {
    routers_.clear();
    output_ = output;
    outputWorld_ = outputWorld;
    redraw_ = true;
}

NoDecompressor FrameRouting::Undecompressed() const {
    for (const auto& [track, router] : routers_) {
        if (router->Undecompressed().err != noErr) return router->Undecompressed();
    }
    return {};
}

void FrameRouting::Jumped(int64_t from) {
    FlushAhead(from);
    redraw_ = true;
}

void FrameRouting::FlushAhead(int64_t t) {
    for (auto& [track, router] : routers_) {
        // The frame handed over last, with its time, is the latest in play
        // order; frames left to play out at a stop stay due while it stands.
        const TrackFrame& last = router->shown;
        const bool due = rate_ > 0 ? last.start <= t : last.start + last.duration >= t;
        if (router->InFlight() > 0 && (router->draining || (rate_ != 0 && !router->FrameNowOnItsWay() && due))) {
            router->draining = true;
        } else {
            router->Flush();
        }
        router->next.reset();
        router->refusedInRow = 0;
    }
}

FrameDestination FrameRouting::Destination() const {
    if (!output_) return {world_, nullptr};
    // The echo port shows the movie while it is the movie's own world, so a
    // world taken from the movie is drawn no more.
    const CGrafPtr echo = VideoOutputEchoPort(output_);
    if (echo && echo == world_) return {echo, outputWorld_};
    return {outputWorld_, nullptr};
}

void FrameRouting::Task(MoviePlayback& playback, int64_t t, const PlayRange& range) {
    Route(playback, t, range, GetTimeBaseRate(playback.timeBase.get()), false);
}

void FrameRouting::Preroll(MoviePlayback& playback, int64_t t, const PlayRange& range, Fixed rate) {
    Route(playback, t, range, rate, true);
}

void FrameRouting::Route(MoviePlayback& playback, int64_t t, const PlayRange& range, Fixed rate, bool preroll) {
    const FrameDestination destination = Destination();
    if (!(destination == destination_)) {
        // An echo port given or taken away: the frame is shown again on the new road.
        routers_.clear();
        redraw_ = true;
        destination_ = destination;
    }
    if (!destination.port) {
        routers_.clear();
        return;
    }
    TimeBase tb = playback.timeBase.get();
    if (rate != rate_) {
        // Only a playing movie hands frames over ahead; a stopped one's frame stays.
        if (rate_ != 0) FlushAhead(t);
        // Stopped: the frame where it stopped may have been flushed unshown.
        if (rate == 0) {
            redraw_ = true;
            trouble_.End();
        }
        rate_ = rate;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool offer = outputFailure_ != noErr && now - lastOffer_ >= kOfferInterval;
    if (offer) lastOffer_ = now;
    std::map<uint32_t, std::unique_ptr<TrackRouter>> routers;
    for (const VisualTrackFrame& frame : VisualFramesAt(playback.movie, t)) {
        auto found = routers_.find(frame.track);
        auto router = found != routers_.end() ? std::move(found->second)
                                              : std::make_unique<TrackRouter>(playback.movie, frame.track);
        if (redraw_) router->redraw = true;
        if (outputFailure_ != noErr) {
            if (offer && frame.frame.Valid()) router->Draw(frame.frame, destination, tb, nullptr);
        } else if (output_ && rate != 0) {
            Schedule(*router, frame, t, playback, rate, range, preroll);
        } else {
            Stand(*router, frame, tb);
        }
        routers.emplace(frame.track, std::move(router));
    }
    // Tracks no longer shown (disabled, removed) end their sequences here.
    routers_.swap(routers);
    redraw_ = false;
    FollowOutput(offer);
}

void FrameRouting::FollowOutput(bool offered) {
    if (!output_) {
        outputFailure_ = noErr;
        return;
    }
    if (outputFailure_ == noErr) {
        for (const auto& [track, router] : routers_) {
            if (router->Failure() == noErr) continue;
            // Nothing handed over ahead will be shown; the frames are given back.
            outputFailure_ = router->Failure();
            lastOffer_ = std::chrono::steady_clock::now();
            for (const auto& [other, flushed] : routers_) {
                flushed->Flush();
                flushed->next.reset();
                flushed->draining = false;
            }
            return;
        }
        return;
    }
    if (!offered) return;
    for (const auto& [track, router] : routers_) {
        if (!router->Answered() || router->Failure() != noErr) continue;
        // The offered frame was taken, or refused as one frame too many:
        // frames flow again from the movie's time.
        outputFailure_ = noErr;
        return;
    }
}

void FrameRouting::Stand(TrackRouter& router, const VisualTrackFrame& now, TimeBase tb) {
    if (now.frame != router.shown) router.redraw = true;
    // The frames of the play before go first: a frame given now would wait
    // behind them.
    if (router.draining && router.InFlight() > 0) return;
    if (router.draining) {
        router.draining = false;
        // Nothing to show where the movie stands (its end): the output is
        // told that play is over, so that it waits for no further frame.
        if (!now.frame.Valid()) router.EndPlay();
    }
    if (router.redraw && now.frame.Valid()) router.Draw(now.frame, destination_, tb, nullptr);
    router.redraw = false;
}

void FrameRouting::Schedule(TrackRouter& router, const VisualTrackFrame& now, int64_t t, MoviePlayback& playback,
                            Fixed rate, const PlayRange& range, bool preroll) {
    const FrameDestination& destination = destination_;
    TimeBase tb = playback.timeBase.get();
    const bool forward = rate > 0;
    if (router.redraw) {
        // Behind frames of the play before that are still on their way, the
        // frame at the movie's time keeps its place in the stream with its
        // time, as a preroll's first frame does; given now it would wait
        // behind them all the same, and hold back the frames after it.
        if (now.frame.Valid() && !preroll && router.InFlight() == 0) router.Draw(now.frame, destination, tb, nullptr);
        router.next.reset();
        router.redraw = false;
        router.draining = false;
    }
    // An output hands the card its timed frames before any frame given it
    // now, so a frame given now that it has not taken yet would reach the
    // card after later ones: nothing is scheduled behind it until it has.
    if (router.FrameNowOnItsWay()) {
        if (!preroll) return;
        // A preroll just after such a frame (a loop's return to its start,
        // shown before it plays again) cannot leave the frames after it for
        // later: handed over once the clock runs, the first of them would
        // come too late for the card, however quickly the output then takes
        // the frame given now. The output gives that frame back, and it goes
        // again with its time, the first of those prerolled behind it.
        router.Flush();
        router.shown = {};
        router.next.reset();
    }
    // Starting, or catching up with a movie that ran past what was handed
    // over. Played backward from the end of a frame, the frame before it
    // comes first.
    if (!router.next || (router.next->Valid() && Passed(*router.next, t, forward))) {
        const std::optional<TrackFrame> passed = router.next;
        TrackFrame from = now.frame;
        if (!forward && (!from.Valid() || from.start == t) && t > 0) from = TrackFrameAt(playback.movie, now.track, t - 1);
        router.next = from == router.shown ? NeighbourFrame(playback.movie, now.track, from, forward) : from;
        // The movie ran past frames before they could be handed over (its
        // task came late): they never reach the output.
        const int skipped = passed ? FramesBetween(playback.movie, now.track, *passed, *router.next, forward) : 0;
        if (skipped > 0) {
            trouble_.Note(kRanPast, static_cast<uint64_t>(skipped), [&] {
                return fnd::format("The movie ran past %d frame(s) from time %lld before they reached its video "
                                   "output; they were skipped.",
                                   skipped, static_cast<long long>(passed->start));
            }, NowNs());
        }
    }
    // Frames the output refused in this task, and those passed over after them.
    int handed = 0, refused = 0, passedOver = 0;
    int64_t firstRefused = 0;
    while (router.InFlight() < kFramesAhead && handed < kFramesAhead && router.next->Valid() &&
           InPlayRange(*router.next, range, forward)) {
        const TrackFrame frame = *router.next;
        ICMFrameTimeRecord when;
        // Played backward, a frame comes into view at its end.
        when.value = wide::from(forward ? frame.start : frame.start + frame.duration);
        when.scale = playback.scale;
        when.base = tb;
        when.duration = static_cast<int32_t>(frame.duration);
        when.rate = rate;
        router.Draw(frame, destination, tb, &when);
        ++handed;
        router.next = NeighbourFrame(playback.movie, now.track, frame, forward);
        if (router.Failure() != noErr) break;
        if (!router.Refused()) {
            router.refusedInRow = 0;
            continue;
        }
        if (refused++ == 0) firstRefused = frame.start;
        // Too late for the card, with nothing of ours on its way there: the
        // next frame is aimed past the movie's time by one frame more with
        // each refusal in a row. Frames read more slowly than they play (a
        // first pass from a busy disk) then resume, instead of each arriving
        // late in turn to the end of the movie while the card holds a picture.
        ++router.refusedInRow;
        TrackFrame aim = TrackFrameAt(playback.movie, now.track, GetTimeBaseTime(tb, playback.scale, nullptr));
        for (int i = 0; i < router.refusedInRow && aim.Valid(); ++i)
            aim = NeighbourFrame(playback.movie, now.track, aim, forward);
        if (!aim.Valid()) break;
        if (router.next->Valid() && Before(*router.next, aim, forward)) {
            passedOver += FramesBetween(playback.movie, now.track, *router.next, aim, forward);
            router.next = aim;
        }
    }
    router.readAhead.Follow(*router.next, rate, playback.scale, range);
    if (refused == 0) return;
    trouble_.Note(kRefused, static_cast<uint64_t>(refused + passedOver), [&] {
        return fnd::format("The video output refused %d frame(s) from time %lld as too late; %d more were passed over "
                           "to catch up with the movie's time.",
                           refused, static_cast<long long>(firstRefused), passedOver);
    }, NowNs());
}

}  // namespace quicktime
