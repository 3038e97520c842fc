// Reading a track's samples for its codec.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "movietestsupport.h"
#include "quicktime/frameledger.h"
#include "quicktime/moviecalls.h"
#include "quicktime/moviemodel.h"
#include "quicktime/trackframes.h"

namespace {

// A file whose reads wait until the test lets them go, as a disk that stalls.
class StalledBytes final : public quicktime::MovieBytes {
public:
    explicit StalledBytes(std::shared_ptr<const quicktime::MovieBytes> file) : file_(std::move(file)) {}
    uint64_t Size() const override { return file_->Size(); }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        reading_.set_value();
        goOn_.wait();
        return file_->Read(offset, into, count);
    }
    std::shared_future<void> reading() const { return reading_.get_future().share(); }
    void letGo() { release_.set_value(); }

private:
    std::shared_ptr<const quicktime::MovieBytes> file_;
    mutable std::promise<void> reading_;
    std::promise<void> release_;
    std::shared_future<void> goOn_ = release_.get_future().share();
};

}  // namespace

// A frame read from a stalled disk once held the movie calls' lock for the
// whole stall, so a capture adding frames to another movie waited behind it.
TEST(TrackFrames, ASampleReadWaitingOnTheDiskHoldsUpNoOtherMovieCall) {
    moviefixture::MovieRecipe recipe;
    recipe.tracks = {movietest::SmallVideo(3)};
    Movie movie = nullptr;
    ASSERT_EQ(movietest::OpenFromMemory(moviefixture::BuildMovie(recipe).movie, &movie), noErr);
    movietest::ScopedMovie owned(movie);
    const Track track = GetMovieIndTrack(movie, 1);
    std::shared_ptr<StalledBytes> stalled;
    uint32_t trackID = 0;
    {
        const auto lock = quicktime::LockMovies();
        trackID = quicktime::FindTrack(track)->trackId;
        quicktime::MediaData& media = *quicktime::FindTrack(track)->media;
        stalled = std::make_shared<StalledBytes>(media.movieFile);
        media.movieFile = stalled;
    }
    const std::shared_future<void> reading = stalled->reading();
    auto ledger = std::make_shared<quicktime::FrameLedger>();
    quicktime::FrameLedger::Ticket ticket;
    int32_t size = 0;
    auto read = std::async(std::launch::async, [&] {
        return quicktime::ReadTrackSample(movie, trackID, 1, *ledger, &ticket, &size);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        stalled->letGo();
        FAIL() << "the sample was not read from its file: error " << read.get();
    }
    auto other = std::async(std::launch::async, [&] { return GetMovieDuration(movie); });
    const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    stalled->letGo();
    EXPECT_TRUE(answered) << "another movie call waited for the stalled read";
    EXPECT_EQ(other.get(), 300);
    ASSERT_EQ(read.get(), noErr);
    ASSERT_EQ(size, 8);
    EXPECT_EQ(static_cast<uint8_t>(ticket.data[0]), 2) << "sample 1's bytes";
    ledger->Settle(ticket.id);
}
