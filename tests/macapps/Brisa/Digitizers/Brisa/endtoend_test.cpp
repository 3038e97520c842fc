// An editing client's capture loop against the simulated Muxer over a
// simulated card, in stepped mode: what it is handed out is what stands in
// the card's input memory, every frame goes back to the Muxer once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Brisa/digitizer.h"
#include "Brisa/digitizerresources.h"
#include "cardsim/simbus.h"
#include "classes/mavkhost.h"
#include "classes/mavksimcards.h"
#include "muxer/simmuxerregistration.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/dv/dvcodecs.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/time/timebase.h"
#include "quicktime/capture/samplewriter.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/movies/moviestorage.h"
#include "support/description.h"
#include "support/outsidefolder.h"

namespace digitizertest {
namespace {

using muxersim::SimMuxer;
using namespace QYX::VDO;

// Fixture that runs a real digitizer instance over the simulated Muxer and one simulated card. The
// test drives time itself with Step, so each period of the card happens only when asked.
class DigitizerEndToEnd : public testing::Test {
protected:
    // Order matters here. The card must exist before the Muxer that sits on it, and the Muxer must
    // be up before the digitizer is opened on it. The process signature is set first so everything
    // registered afterwards sees it.
    void SetUp() override {
        quicktime::SetProcessSignature('ZbDw');
        cards = std::make_unique<cardsim::ScopedSimCards>(
            std::initializer_list<cardsim::SimCardConfig>{MAVKSimCardConfig(BOARD_ID_TARN2)});
        muxer = std::make_unique<muxersim::ScopedSimMuxer>();
        // Stops here if the simulated Muxer did not start, since every later call goes through
        // sim().
        ASSERT_TRUE(*muxer);
        components = QYX::VDO::Brisa::RegisterDigitizer();
        quicktime::RegisterDVCodecs();
        timeBase = NewTimeBase();
    }
    // Closing the digitizer first lets it hand its frames back, so the balance check after Stop
    // sees each frame returned once. The Muxer is released before the cards it sits on. The last
    // check holds that no connection to the bus is left open.
    void TearDown() override {
        if (instance) CloseComponent(instance);
        // TearDown also runs when SetUp's assertion failed and the Muxer never started; the
        // simulator is then left alone.
        if (*muxer) {
            sim().Stop();
            sim().CheckBalanced();
            EXPECT_THAT(sim().Violations(), testing::IsEmpty());
        }
        muxer.reset();
        cards.reset();
        DisposeTimeBase(timeBase);
        quicktime::ResetComponentsForTests();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
    }
    SimMuxer& sim() { return *muxer->get(); }
    cardsim::SimCard& card() { return (*cards)[0]; }
    // Finds the picture of the newest frame the Muxer captured. The card frame index times the
    // card's frame buffer size gives its offset in input memory, e.g. frame 3 with 1,000,000-byte
    // buffers starts at byte 3,000,000. size_t{frame} widens the index before the multiply.
    const uint8_t* LastCapturedPicture() {
        const uint32_t frame = sim().CapturedFrames().back().cardFrame;
        return card().FrameMemory() + size_t{frame} * card().CurrentFrameBufferSize();
    }

    // Each argument goes by value straight to CallComponent on the open instance, so callers give
    // each one the exact type the selector expects; hence the int32_t{}, int16_t and uint32_t{} at
    // the call sites.
    template <typename... Args>
    ComponentResult Call(int16_t selector, Args... args) {
        return CallComponent(instance, selector, args...);
    }

    // Opens the subtype's digitizer on the input whose name begins so and
    // sets up a capture for record of `frames` frames.
    void StartRecording(OSType subtype, const std::string& input, OSType type, int16_t height, int16_t width,
                        int frames) {
        // Only 'v210' picks the ten-bit component; any other subtype opens the '2vuy' one.
        ASSERT_EQ(OpenAComponent(subtype == 'v210' ? components.v210 : components.twoVuy, &instance), noErr);
        int16_t last = -1;
        // The answer is the index of the last input, not a count, so the scan below runs up to and
        // including it.
        ASSERT_EQ(Call(kVDGetNumberOfInputsSelect, &last), noErr);
        int16_t chosen = -1;
        // Stops at the first input whose Pascal-string name (a length byte, then the characters)
        // starts with `input`. rfind at position 0 is a prefix test, so "525i29.97" matches
        // "525i29.97    (720x486) ".
        for (int16_t i = 0; i <= last && chosen < 0; ++i) {
            Str255 name;
            ASSERT_EQ(Call(kVDGetInputNameSelect, int32_t{i}, name), noErr);
            if (std::string(reinterpret_cast<char*>(name + 1), name[0]).rfind(input, 0) == 0) chosen = i;
        }
        // If no input matches, the test fails with the wanted name printed.
        ASSERT_GE(chosen, 0) << input;
        ASSERT_EQ(Call(kVDSetInputSelect, chosen), noErr);
        // Rect is top, left, bottom, right, so this is the whole height × width picture from the
        // origin.
        Rect bounds{0, 0, height, width};
        ASSERT_EQ(Call(kVDSetCompressionSelect, type, static_cast<int16_t>(24), &bounds, 0x200u, 0u, 0), noErr);
        ASSERT_EQ(Call(kVDSetTimeBaseSelect, timeBase), noErr);
        ASSERT_EQ(Call(kVDSetCompressionOnOffSelect, true), noErr);
        ASSERT_EQ(Call(kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
        // Queues one request per frame up front. The loops in the tests expect exactly `frames`
        // hand-outs and nothing after them.
        for (int i = 0; i < frames; ++i) ASSERT_EQ(Call(kVDCompressOneFrameAsyncSelect), noErr);
    }
    // Undoes StartRecording's last two steps: the capture state change first, then compression
    // off.
    void StopRecording() {
        ASSERT_EQ(Call(kVDCaptureStateChangingSelect, uint32_t{0x0A}), noErr);
        ASSERT_EQ(Call(kVDSetCompressionOnOffSelect, false), noErr);
    }
    // Holds what one CompressDone poll returns. data is null when nothing is handed out, and a
    // buffer stays the digitizer's until it is released with kVDReleaseCompressBufferSelect.
    struct HandOut {
        uint8_t queued = 0;
        Ptr data = nullptr;
        int32_t size = 0;
        TimeRecord time;
    };
    // One period of the card, then the client's poll.
    HandOut StepAndPoll() {
        // Advances the card by exactly one period, so one new frame can reach the digitizer before
        // the poll. This uses EXPECT rather than ASSERT because the function returns a value.
        sim().Step(1);
        HandOut out;
        EXPECT_EQ(Call(kVDCompressDoneSelect, &out.queued, &out.data, &out.size, nullptr, &out.time), noErr);
        return out;
    }

    std::unique_ptr<cardsim::ScopedSimCards> cards;
    std::unique_ptr<muxersim::ScopedSimMuxer> muxer;
    QYX::VDO::Brisa::DigitizerComponents components;
    ComponentInstance instance = nullptr;
    TimeBase timeBase = nullptr;
};

// A 525 card frame holds 486 rows of 1440 bytes, i.e. 720 pixels of two bytes each. The digitizer
// hands out 480 of those rows starting four rows down, so each hand-out must equal card memory
// from offset 4 × 1440, over 480 × 1440 = 691200 bytes.
TEST_F(DigitizerEndToEnd, Uncompressed525FromItsFifthLineInOrder) {
    sim().ChangeSignal([](muxersim::InputSignal& s) { s.SetKind(muxersim::SignalKind::FrameNumber); });
    constexpr int kFrames = 6;
    StartRecording('2vuy', "525i29.97", '2vuy', 480, 720, kFrames);
    int64_t firstTime = 0;
    uint32_t lastTimecodeFrame = 0;
    for (int i = 0; i < kFrames; ++i) {
        const HandOut out = StepAndPoll();
        ASSERT_NE(out.data, nullptr) << "frame " << i;
        EXPECT_EQ(out.size, 480 * 1440);
        EXPECT_EQ(std::memcmp(out.data, LastCapturedPicture() + 4 * 1440, 480 * 1440), 0) << "frame " << i;
        if (i == 0) firstTime = out.time.value.value();
        // Frames are 100 units apart on a scale of 2997, i.e. 29.97 a second, so frame 5 is
        // stamped firstTime + 500. A dropped or repeated frame breaks this step.
        EXPECT_EQ(out.time.value.value(), firstTime + 100 * i);
        EXPECT_EQ(out.time.scale, 2997);
        TimeCodeRecord record;
        ASSERT_EQ(Call(kVDGetTimeCodeSelect, nullptr, nullptr, &record), noErr);
        if (i > 0) {
            // The timecode's frame field rises by one per frame and wraps at 30, so 29 is followed
            // by 0.
            EXPECT_EQ(record.frames, (lastTimecodeFrame + 1) % 30);
        }
        lastTimecodeFrame = record.frames;
        ASSERT_EQ(Call(kVDReleaseCompressBufferSelect, out.data), noErr);
    }
    // With no request left, one more card period must hand out nothing; the digitizer stops at the
    // requested count.
    const HandOut more = StepAndPoll();
    EXPECT_EQ(more.data, nullptr) << "every requested frame delivered";
    StopRecording();
}

// Unlike 525, a 1080-line 'v210' frame is handed out whole from the top row. v210 packs six pixels
// in 16 bytes, so a 1920-pixel row is 1920 / 6 × 16 = 5120 bytes, and the frame is 1080 × 5120
// bytes.
TEST_F(DigitizerEndToEnd, TenBit1080FramesWhole) {
    sim().ChangeSignal([](muxersim::InputSignal& s) { s.SetKind(muxersim::SignalKind::FrameNumber); });
    constexpr int kFrames = 4;
    StartRecording('v210', "1080i29.97", 'v210', 1080, 1920, kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const HandOut out = StepAndPoll();
        ASSERT_NE(out.data, nullptr) << "frame " << i;
        EXPECT_EQ(out.size, 1080 * 5120);
        EXPECT_EQ(std::memcmp(out.data, LastCapturedPicture(), 1080 * 5120), 0) << "frame " << i;
        ASSERT_EQ(Call(kVDReleaseCompressBufferSelect, out.data), noErr);
    }
    StopRecording();
}

// The platform's 'dvc ' compression of 720×480 '2vuy' rows.
std::vector<char> ReferenceDV(const uint8_t* rows, ImageDescriptionHandle description) {
    Rect rect{0, 0, 480, 720};
    GWorldPtr world = nullptr;
    // Wraps the card's rows in place as a 720×480 '2vuy' GWorld with 1440-byte rows, so the
    // reference compresses exactly the picture the digitizer handed out.
    EXPECT_EQ(QTNewGWorldFromPtr(&world, '2vuy', &rect, const_cast<uint8_t*>(rows), 1440), noErr);
    ImageSequence sequence = 0;
    // Starts a 'dvc ' sequence with the platform's own 'appl' codec; this call also fills
    // `description`, which callers pass a scratch handle for.
    EXPECT_EQ(CompressSequenceBegin(&sequence, GetGWorldPixMap(world), nullptr, &rect, nullptr, 0, 'dvc ',
                                    FindSpecifiedComponent('imco', 'dvc ', 'appl'), 0x200, 0, 0, nullptr, 0,
                                    description),
              noErr);
    // 120000 bytes is one NTSC DV frame; size tells the codec how much room it has.
    std::vector<char> data(120000);
    int32_t size = 120000;
    uint8_t similarity = 0;
    EXPECT_EQ(CompressSequenceFrame(sequence, GetGWorldPixMap(world), &rect, 0, data.data(), &size, &similarity,
                                    nullptr),
              noErr);
    CDSequenceEnd(sequence);
    DisposeGWorld(world);
    // Returns all 120000 bytes; a failed step shows as a test failure through the EXPECTs, but
    // data is returned anyway.
    return data;
}

// The signal carries two caption byte pairs. Each DV frame must equal the platform's DV of the
// same picture, except for a five-byte pack holding the caption bytes the card decoded.
TEST_F(DigitizerEndToEnd, NTSCDVWithTheSignalsCaptions) {
    sim().ChangeSignal([](muxersim::InputSignal& s) {
        s.SetKind(muxersim::SignalKind::FrameNumber);
        s.SetCaptions({{0x94, 0x2C, 0x80, 0x80}, {0xC1, 0xC2, 0x15, 0x26}});
    });
    constexpr int kFrames = 4;
    StartRecording('2vuy', "525i29.97", 'dvc ', 480, 720, kFrames);
    Handle scratch = NewHandle(0);
    Handle description = NewHandle(0);
    for (int i = 0; i < kFrames; ++i) {
        const HandOut out = StepAndPoll();
        ASSERT_NE(out.data, nullptr) << "frame " << i;
        // ASSERT, because the comparison below reads 120000 bytes of out.data.
        ASSERT_EQ(out.size, 120000);
        std::vector<char> expected =
            ReferenceDV(LastCapturedPicture() + 4 * 1440, reinterpret_cast<ImageDescriptionHandle>(scratch));
        const uint8_t* lines = LastCapturedPicture();
        CMAVKLine21Captioner captioner;
        uint8_t caption[5] = {0x65, 0, 0, 0, 0};
        // The card frame holds caption data in rows 1 and 2, above the picture that starts at row
        // 4. Row 1 must decode; row 2's result is taken as it comes.
        ASSERT_TRUE(captioner.DecodeLine(lines + 1440, 1440, &caption[1], &caption[2]));
        captioner.DecodeLine(lines + 2880, 1440, &caption[3], &caption[4]);
        // Puts the pack 268 bytes into each of the ten 12000-byte DIF sequences of the 120000-byte
        // frame, e.g. sequence 3 at byte 36268. Every other byte must match the reference.
        for (size_t s = 0; s < 10; ++s) std::memcpy(&expected[s * 12000 + 268], caption, 5);
        EXPECT_EQ(std::memcmp(out.data, expected.data(), 120000), 0) << "frame " << i;

        // It decodes back to the card's picture within DV's loss.
        ASSERT_EQ(Call(kVDGetImageDescriptionSelect, reinterpret_cast<ImageDescriptionHandle>(description)), noErr);
        Rect rect{0, 0, 480, 720};
        GWorldPtr decoded = nullptr;
        ASSERT_EQ(QTNewGWorld(&decoded, '2vuy', &rect), noErr);
        ImageSequence sequence = 0;
        ASSERT_EQ(DecompressSequenceBeginS(&sequence, reinterpret_cast<ImageDescriptionHandle>(description), out.data,
                                           out.size, decoded, nullptr, nullptr, nullptr, 0, nullptr, 0, 0x200, nullptr),
                  noErr);
        ASSERT_EQ(DecompressSequenceFrameS(sequence, out.data, out.size, 0, nullptr, nullptr), noErr);
        CDSequenceEnd(sequence);
        const PixMap& pm = **GetGWorldPixMap(decoded);
        double difference = 0;
        // In '2vuy' a row runs Cb Y Cr Y, so the odd bytes are luma. That gives 720 samples a row,
        // compared against the card's rows from row 4 down.
        for (int row = 0; row < 480; ++row)
            for (int x = 1; x < 1440; x += 2)
                difference += std::abs(static_cast<uint8_t>(pm.baseAddr[row * pm.rowBytes + x]) -
                                       lines[(row + 4) * 1440 + x]);
        // Over 480 × 720 luma samples, the mean absolute difference must stay under 4 levels.
        EXPECT_LT(difference / (480 * 720), 4.0) << "mean luma error, frame " << i;
        DisposeGWorld(decoded);
        ASSERT_EQ(Call(kVDReleaseCompressBufferSelect, out.data), noErr);
    }
    DisposeHandle(scratch);
    DisposeHandle(description);
    StopRecording();
}

// Each DVCPro HD frame must carry, in every DIF sequence, a pack built from the RP188 timecode the
// digitizer reports for it.
TEST_F(DigitizerEndToEnd, DVCProHD720pCarriesTheSignalsTimecode) {
    SimMuxer::InputTimecode timecode;
    // At 30 frames a second, 30 × 3600 frames is one hour and 30 × 62 is one minute two seconds:
    // 109860 frames in all.
    timecode.startFrame = 30 * 3600 + 30 * 62;  // 01:01:02:00
    sim().SetInputTimecode(timecode);
    constexpr int kFrames = 4;
    StartRecording('2vuy', "720p59.94", 'dvhp', 720, 1280, kFrames);
    int handed = 0;
    // Allows up to two steps per wanted frame, because polls that hand out nothing are skipped.
    for (int step = 0; step < 2 * kFrames && handed < kFrames; ++step) {
        const HandOut out = StepAndPoll();
        if (!out.data) continue;  // capture begins on a frame whose 720p frame ID is 1
        ++handed;
        // 240000 bytes is the 20 DIF sequences of 12000 bytes that the loop below walks.
        ASSERT_EQ(out.size, 240000);
        uint32_t words[3];
        TimeRecord time;
        ASSERT_EQ(Call(kVDGetRP188Select, &time, words), noErr);
        CRP188 tc(RP188_STRUCT{words[0], words[1], words[2]}, kTimecodeFormat30);
        // After the first byte, each byte pairs two user-data words of the RP188 that was read
        // back, with the higher-numbered word in the high nibble. With UDW(3) = 2 and UDW(1) = 5
        // the byte is 0x25.
        const uint8_t expected[5] = {0x13, static_cast<uint8_t>(tc.UDW(3) * 16 + tc.UDW(1)),
                                     static_cast<uint8_t>(tc.UDW(7) * 16 + tc.UDW(5)),
                                     static_cast<uint8_t>(tc.UDW(11) * 16 + tc.UDW(9)),
                                     static_cast<uint8_t>(tc.UDW(15) * 16 + tc.UDW(13))};
        EXPECT_EQ(expected[4], 0x01) << "hour 1";
        // In each of the 20 sequences, the pack must stand 30 bytes into the blocks at bytes 80
        // and 160, e.g. sequence 1 at bytes 12110 and 12190.
        for (size_t s = 0; s < 20; ++s)
            for (const size_t block : {80, 160})
                EXPECT_EQ(std::memcmp(out.data + s * 12000 + block + 30, expected, 5), 0) << s;
        ASSERT_EQ(Call(kVDReleaseCompressBufferSelect, out.data), noErr);
    }
    // Checks that all the requested frames came within the step limit.
    EXPECT_EQ(handed, kFrames);
    StopRecording();
}

// While it lives, the rings of the movie layer's writers get no pages until Give(); the writers keep its gate.
class HeldRingPages {
public:
    // Copies the current writer defaults first, so the destructor can put them back. It then sets
    // a hook that blocks each ring, before it is ready, until Give is called.
    HeldRingPages() : saved_(quicktime::SampleWriter::Defaults()) {
        // The lambda holds its own share of the gate, so a writer that copied these defaults can
        // still wait on it, and be let go by it, after this object is gone.
        quicktime::SampleWriter::Defaults().beforeRingReady = [gate = gate_] {
            std::unique_lock hold(gate->lock);
            // The predicate form rechecks isGiven under the lock, so a Give before the wait and a
            // spurious wake-up both end correctly.
            gate->given.wait(hold, [&] { return gate->isGiven; });
        };
    }
    // Gives first so no writer stays blocked, then restores the defaults saved at construction.
    ~HeldRingPages() {
        Give();
        quicktime::SampleWriter::Defaults() = saved_;
    }
    HeldRingPages(const HeldRingPages&) = delete;
    HeldRingPages& operator=(const HeldRingPages&) = delete;
    // May be called any number of times. The flag is set under the lock and the notify comes
    // after, so a waiter checking the flag cannot miss it.
    void Give() {
        {
            const std::lock_guard hold(gate_->lock);
            gate_->isGiven = true;
        }
        gate_->given.notify_all();
    }

private:
    // lock guards isGiven; given wakes the waiters once isGiven turns true.
    struct Gate {
        std::mutex lock;
        std::condition_variable given;
        bool isGiven = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    quicktime::SampleWriter::Options saved_;
};

// A movie made with its storage, let go of however the test ends.
struct RecordedMovie {
    Handle ref = nullptr;
    OSType refType = 0;
    DataHandler storage = nullptr;
    Movie movie = nullptr;
    // Each member is released only if it was made, so a test that stops partway still lets go of
    // what it has. The storage is closed before the movie is disposed.
    ~RecordedMovie() {
        if (storage) CloseMovieStorage(storage);
        if (movie) DisposeMovie(movie);
        DisposeHandle(ref);
    }
};

// A program recording what it shows makes the movie while the digitizer
// runs. Making it, and adding the first frames, wait neither for the
// writer's ring to get its pages nor for anything else the digitizer's
// frames are held by: with the ring's pages held up all the while, every
// frame captured reaches the movie, none dropped, each as the card had it.
TEST_F(DigitizerEndToEnd, AMovieMadeWhileItRecordsWaitsForNoRingAndLosesNoFrame) {
    sim().ChangeSignal([](muxersim::InputSignal& s) { s.SetKind(muxersim::SignalKind::FrameNumber); });
    testsupport::OutsideFolder folder;
    RecordedMovie recorded;  // let go of after the pages are given
    // Constructed last, so it is destroyed first. That frees any blocked writer before the movie
    // and its storage are let go of.
    HeldRingPages pages;

    // kAhead frames stay requested at any time. kFrames go into the movie. kBeforeTheMovie card
    // periods pass before the movie exists, so frames are already waiting when it is made.
    constexpr int kAhead = 4, kFrames = 20, kBeforeTheMovie = 2;
    constexpr int32_t kBytes = 480 * 1440;
    StartRecording('2vuy', "525i29.97", '2vuy', 480, 720, kAhead);
    // Counts the drops so far, so the end can check that none happened during the run.
    const uint32_t dropsBefore = sim().DroppedCaptures();
    std::vector<std::vector<uint8_t>> captured;
    // Keeps each period's picture, from row 4 for 480 rows, in capture order for the final
    // comparison with the movie's samples.
    for (int i = 0; i < kBeforeTheMovie; ++i) {
        sim().Step(1);
        captured.emplace_back(LastCapturedPicture() + 4 * 1440, LastCapturedPicture() + 4 * 1440 + kBytes);
    }

    const std::string path = (folder.path() / "recorded.mov").string();
    ASSERT_EQ(QTNewDataReferenceFromFullPathCFString(path, kQTPOSIXPathStyle, 0, &recorded.ref, &recorded.refType),
              noErr);
    // createMovieFileDeleteCurFile replaces any file already at the path. The storage and movie
    // land in `recorded`, so they are released however the test ends.
    ASSERT_EQ(CreateMovieStorage(recorded.ref, recorded.refType, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile,
                                 &recorded.storage, &recorded.movie),
              noErr);
    // Track dimensions are 16.16 fixed point, so 720 << 16 is 720.0.
    const Track track = NewMovieTrack(recorded.movie, 720 << 16, 480 << 16, 0);
    // A scale of 2997 with 100 units per sample gives 29.97 samples a second, matching the
    // digitizer's stamps.
    const Media media = NewTrackMedia(track, VideoMediaType, 2997, recorded.ref, recorded.refType);
    ASSERT_NE(media, nullptr);
    testsupport::Description description('2vuy', 720, 480);

    int64_t firstTime = 0;
    // Polls until kFrames frames are in the media. When nothing is ready, the card advances one
    // period and its picture is recorded, so `captured` grows in the same order frames are handed
    // out.
    for (int added = 0; added < kFrames;) {
        HandOut out;
        ASSERT_EQ(Call(kVDCompressDoneSelect, &out.queued, &out.data, &out.size, nullptr, &out.time), noErr);
        if (!out.data) {
            sim().Step(1);
            captured.emplace_back(LastCapturedPicture() + 4 * 1440, LastCapturedPicture() + 4 * 1440 + kBytes);
            continue;
        }
        ASSERT_EQ(out.size, kBytes);
        if (added == 0) firstTime = out.time.value.value();
        // Consecutive frames are 100 apart on the 2997 scale; a gap of 200 means a frame was lost
        // before this one.
        EXPECT_EQ(out.time.value.value(), firstTime + 100 * added) << "a frame was dropped before frame " << added;
        // The sample is added while the ring pages are still held; if adding waited for them, the
        // test would hang here.
        ASSERT_EQ(AddMediaSample2(media, reinterpret_cast<const uint8_t*>(out.data), uint64_t(kBytes), 100, 0,
                                  reinterpret_cast<SampleDescriptionHandle>(description.get()), 1, 0, nullptr),
                  noErr);
        ASSERT_EQ(Call(kVDReleaseCompressBufferSelect, out.data), noErr);
        // A new request for each frame added keeps kAhead frames requested, so capture never runs
        // out of requests.
        ASSERT_EQ(Call(kVDCompressOneFrameAsyncSelect), noErr);
        ++added;
    }
    // No capture was dropped while the movie was made and filled.
    EXPECT_EQ(sim().DroppedCaptures(), dropsBefore);
    StopRecording();

    // Only now may the writers' rings get pages. Inserting the media and saving the movie come
    // after this.
    pages.Give();
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    ASSERT_EQ(AddMovieToStorage(recorded.movie, recorded.storage), noErr);
    const Handle data = NewHandle(0);
    // Sample n sits at time n × 100, e.g. sample 3 at 300, and must equal the n-th picture
    // recorded from the card.
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_EQ(GetMediaSample(media, data, 0, nullptr, TimeValue(n) * 100, nullptr, nullptr, nullptr, nullptr, 1,
                                 nullptr, nullptr),
                  noErr);
        ASSERT_EQ(GetHandleSize(data), kBytes);
        EXPECT_EQ(std::memcmp(*data, captured[size_t(n)].data(), size_t(kBytes)), 0) << "frame " << n;
    }
    DisposeHandle(data);
}

}  // namespace
}  // namespace digitizertest
