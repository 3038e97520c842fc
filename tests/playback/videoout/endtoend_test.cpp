// The video output on the simulated Muxer over a simulated card: records fed
// as the playback codec feeds them, pictures checked where they land, in the
// card's output frame memory, period by period.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "classes/mavkboardfeatures.h"
#include "classes/rp188.h"
#include "clock/clockcomponent.h"
#include "componentsupport/media/line21captioner.h"
#include "componentsupport/media/pixelformats.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/process.h"
#include "quicktime/play/videooutput.h"
#include "support/ownedtimebase.h"
#include "support/recordfeeder.h"
#include "support/simmuxerfixture.h"
#include "videoout/videooutput.h"

namespace videoouttest {
namespace {

using QYX::Brisa::DecompressRecord;
using testsupport::RecordFeeder;

// A frame with a record as it went on screen, its card frame's bytes
// read while it was there.
struct Seen {
    muxersim::ShownFrame shown;
    int id;
    std::string picture;
};

class VideoOutEndToEnd : public simmuxertest::SimMuxerFixture {
protected:
    void SetUp() override {
        SimMuxerFixture::SetUp();
        quicktime::SetProcessSignature('TVOD');
        Open();
    }
    // Registers the output with what it opens beside the Muxer, and opens it.
    void Open() {
        ASSERT_NE(quicktime::RegisterBaseVideoOutput(), nullptr);
        quicktime::RegisterMicrosecondClock();
        QYX::VO::Brisa::RegisterClock();
        const Component videoOut = QYX::VO::Brisa::RegisterVideoOutput();
        ASSERT_NE(videoOut, nullptr);
        ASSERT_EQ(OpenAComponent(videoOut, &instance_), noErr);
    }
    void TearDown() override {
        if (begun_) {
            EXPECT_EQ(CallComponent(instance_, kQTVideoOutputEndSelect), noErr);
        }
        CloseComponent(instance_);
        EXPECT_EQ(feeder.NotCompletedOnce(), std::vector<int>{}) << "frames not completed exactly once";
        SimMuxerFixture::TearDown();
        quicktime::SetProcessSignature(kUnknownProcessSignature);
    }

    // The output opened afresh on a new card of that board.
    void OpenOn(MAVKBoardID board) {
        CloseComponent(instance_);
        instance_ = nullptr;
        EXPECT_THAT(muxer().Violations(), testing::IsEmpty());
        muxer_.reset();
        quicktime::ResetComponentsForTests();
        Restart({}, MAVKSimCardConfig(board));
        Open();
    }
    QYX::VO::Brisa::VideoOutput& output() const {
        return *static_cast<QYX::VO::Brisa::VideoOutput*>(GetComponentInstanceStorage(instance_));
    }
    // Chooses the mode of that name and begins.
    void BeginOn(const char* name) {
        for (const auto& [number, info] : output().ModeTable()) {
            if (std::string(info.name) != name) continue;
            ASSERT_EQ(CallComponent(instance_, kQTVideoOutputSetDisplayModeSelect, int32_t{number}), noErr);
            Begin();
            return;
        }
        FAIL() << "no mode " << name;
    }
    void Begin() {
        ASSERT_EQ(CallComponent(instance_, kQTVideoOutputBeginSelect), noErr);
        begun_ = true;
    }
    void End() {
        ASSERT_EQ(CallComponent(instance_, kQTVideoOutputEndSelect), noErr);
        begun_ = false;
    }
    void Feed(DecompressRecord r) { ASSERT_EQ(output().BandDecompress(&r), noErr); }

    // The bytes a card frame holds now.
    std::string CardBytes(uint32_t cardFrame, size_t bytes) {
        const auto* at = reinterpret_cast<const char*>(card().FrameMemory()) +
                         size_t{cardFrame} * card().CurrentFrameBufferSize();
        return std::string(at, bytes);
    }

    // Runs periods one at a time and keeps every frame with a record that
    // went on screen, with the first `bytes` of its card frame.
    std::vector<Seen> Watch(uint32_t periods, size_t bytes) {
        std::vector<Seen> seen;
        size_t known = muxer().ShownFrames().size();
        for (uint32_t p = 0; p < periods; ++p) {
            muxer().Step(1);
            const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
            // Only the last one is still on screen, so its picture is still there.
            for (size_t i = known; i < shown.size(); ++i) {
                if (shown[i].attachedRecord == 0) continue;
                const bool onScreen = i + 1 == shown.size();
                seen.push_back({shown[i], RecordFeeder::IdOf(shown[i].record),
                                onScreen && shown[i].picture ? CardBytes(shown[i].cardFrame, bytes) : ""});
            }
            known = shown.size();
        }
        return seen;
    }

    RecordFeeder feeder;
    ComponentInstance instance_ = nullptr;
    bool begun_ = false;
};

// The same road with whole HD and 2K pictures: too heavy for the thread
// checker's run, which the frame road's other tests cover.
class VideoOutPictures : public VideoOutEndToEnd {};

// Writes a pattern of its own into each row of frame id's pixels.
void Stamp(RecordFeeder& feeder, int id, uint32_t rowBytes) {
    std::vector<char>& pixels = feeder.Pixels(id);
    for (size_t b = 0; b < pixels.size(); ++b)
        pixels[b] = static_cast<char>((b / rowBytes) * 3 + (b % rowBytes) * 7 + id * 29);
}

TEST_F(VideoOutPictures, TimedFramesStandInCardMemoryInOrderEachForItsRepeatCount) {
    BeginOn("1080i29.97   8 Bit");
    constexpr uint32_t kRowBytes = 1920 * 2, kBytes = kRowBytes * 1080;
    // Normal speed, then half speed: the card repeats those frames.
    const Fixed rates[] = {0x10000, 0x10000, 0x10000, 0x8000, 0x8000};
    for (int n = 0; n < 5; ++n) {
        DecompressRecord r = feeder.Timed(feeder.Frame(1920, 1080, '2vuy', kRowBytes), n * 1001, 1001, 30000, rates[n]);
        Stamp(feeder, n + 1, kRowBytes);
        Feed(r);
    }
    const std::vector<Seen> seen = Watch(10, kBytes);
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 0; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        EXPECT_EQ(s.id, static_cast<int>(i + 1));
        EXPECT_EQ(s.shown.record.fbData, nullptr) << "a card-ready picture goes as it is";
        EXPECT_TRUE(s.picture == std::string(feeder.Pixels(s.id).data(), kBytes)) << "frame " << s.id;
        EXPECT_EQ(s.shown.frameTime.value.value(), static_cast<int64_t>(i * 1001));
        EXPECT_EQ(s.shown.frameTime.scale, 30000);
        EXPECT_EQ(s.shown.repeatCount, rates[i] == 0x8000 ? 2u : 1u);
        if (i > 0) {
            EXPECT_EQ(s.shown.period - seen[i - 1].shown.period, seen[i - 1].shown.repeatCount) << "frame " << s.id;
            EXPECT_GT(s.shown.sequenceNumber, seen[i - 1].shown.sequenceNumber);
        }
    }
    // Shown frames complete once the card has shown them.
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(feeder.Of(id).count, 1) << id;
        EXPECT_FALSE(feeder.Of(id).skipped) << id;
    }
}

TEST_F(VideoOutPictures, EveryModeOfTheCardPlaysItsOwnFormatAsItIs) {
    // Each mode's own picture, timed and at the card's size, lands byte for
    // byte (a DV mode's a row higher); the applied mode sized the card's
    // frame to match. A TARN 2 has
    // no 2K rasters; a TARN 3 has them, in its 16 MB frames.
    for (const MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_VORN2}) {
        if (board != BOARD_ID_TARN2) OpenOn(board);
        const QYX::VO::Brisa::DisplayModeTable modes = output().ModeTable();
        const bool twoK = std::any_of(modes.begin(), modes.end(),
                                      [](const auto& mode) { return mode.second.frameWidth == 2048; });
        EXPECT_EQ(twoK, MAVKBoardCanDo2KVideo(board)) << std::hex << board;
        for (const auto& [number, info] : modes) {
            ASSERT_EQ(CallComponent(instance_, kQTVideoOutputSetDisplayModeSelect, int32_t{number}), noErr);
            Begin();
            const QYX::Brisa::Settings applied = muxer().Applied().back().settings;
            const auto rowBytes = static_cast<uint32_t>(applied.GetRowBytes(false));
            const OSType format = info.pixelFormat == 'raw ' ? 32 : info.pixelFormat;
            const auto height = static_cast<uint32_t>(info.frameHeight);
            // A movie at the mode's own rate: one output frame a source frame.
            const double fps = info.refreshRate / 65536.0;
            const bool ntsc = std::fabs(fps - std::round(fps)) > 0.01;
            const auto scale = static_cast<TimeScale>(std::round(ntsc ? fps * 1.001 : fps) * 1000);
            DecompressRecord r = feeder.Timed(
                feeder.Frame(static_cast<uint32_t>(info.frameWidth), height, format, rowBytes, static_cast<uint8_t>(number)),
                0, ntsc ? 1001 : 1000, scale);
            // A DV mode's 576-line pictures sit a row lower than the card
            // shows them: they move up a row on the way, over a black one.
            const size_t dropped = info.dv ? rowBytes : 0;
            r.srcData[dropped] = 1;  // not the card frame's last picture
            std::string expected(r.srcData + dropped, r.srcDataSize - dropped);
            if (info.dv) {
                std::string black(rowBytes, '\0');
                makeBlackLine(format, black.data(), static_cast<uint32_t>(info.frameWidth), 0);
                expected += black;
            }
            Feed(r);
            const std::vector<Seen> seen = Watch(2, size_t{rowBytes} * height);
            ASSERT_EQ(seen.size(), 1u) << info.name;
            EXPECT_EQ(seen[0].shown.pixelFormat, static_cast<OSType>(applied.GetFourCC(false))) << info.name;
            EXPECT_TRUE(seen[0].picture == expected) << info.name;
            End();
        }
    }
}

TEST_F(VideoOutPictures, ConvertedFramesStandInCardMemoryAsTheConverterMakesThem) {
    BeginOn("1080i29.97 10 Bit");
    constexpr uint32_t kRowBytes = 1920 * 4, kCardRowBytes = 5120, kCardBytes = kCardRowBytes * 1080;
    std::vector<std::string> expected;
    for (int n = 0; n < 3; ++n) {
        // Untimed frames (a scrub, a still) are converted into the card's format.
        DecompressRecord r = feeder.Frame(1920, 1080, 32, kRowBytes);
        r.async = 1;
        r.untimed = 1;
        Stamp(feeder, n + 1, kRowBytes);
        CFormatConverter reference;
        reference.SetSourceType(32);
        reference.SetSourceGamma(r.srcGamma);
        reference.SetMatrixType(r.srcMatrix);
        reference.SetDestinationType('v210');
        reference.SetDestinationGamma(QYX::VO::Brisa::kGamma22);
        reference.LoadTables();
        std::string card(kCardBytes, '\0');
        ASSERT_EQ(reference.CConvertFrame(r.srcData, 1920, 1080, kRowBytes, card.data(), 1920, 1080, kCardRowBytes),
                  noErr);
        expected.push_back(card);
        Feed(r);
    }
    const std::vector<Seen> seen = Watch(5, kCardBytes);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, static_cast<int>(i + 1));
        EXPECT_EQ(seen[i].shown.attachedRecord, 1u);
        EXPECT_EQ(seen[i].shown.pixelFormat, 'v210');
        EXPECT_TRUE(seen[i].picture == expected[i]) << "frame " << i + 1;
    }
}

// A picture the converter has no pair for leaves the card's frame black,
// never what the frame held before, and the log says so once.
TEST_F(VideoOutPictures, APictureItCannotConvertLeavesBlackAndIsSaidOnce) {
    BeginOn("1080i29.97 10 Bit");
    constexpr uint32_t kRowBytes = 1920 * 4, kCardRowBytes = 5120, kCardBytes = kCardRowBytes * 1080;
    for (int n = 0; n < 2; ++n) {
        DecompressRecord r = feeder.Frame(1920, 1080, k4444YpCbCrA8RPixelFormat, kRowBytes);
        r.async = 1;
        r.untimed = 1;
        Feed(r);
    }
    std::string black(kCardBytes, '\0');
    makeBlackFrame('v210', black.data(), 1920, kCardRowBytes, 1080, 0);
    const std::vector<Seen> seen = Watch(4, kCardBytes);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen.back().picture == black);
    int said = 0;
    for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
        said += line.text.find("cannot convert a 1920x1080 'r408' picture into the card's 1920x1080 'v210' frame") !=
                std::string::npos;
    }
    EXPECT_EQ(said, 1);
}

// Rows 0 and 1 of a 525-line picture each say which source frame they came
// from, in their first byte.
std::vector<std::string> FieldsOf(const std::vector<Seen>& seen) {
    std::vector<std::string> fields;
    for (const auto& s : seen) {
        if (s.picture.empty()) continue;
        fields.push_back(std::string{static_cast<char>('0' + s.picture[0] - 0x20),
                                     static_cast<char>('0' + s.picture[1440] - 0x20)});
    }
    return fields;
}

TEST_F(VideoOutEndToEnd, AFilmSequenceOn2997ShowsTheCadenceInCardMemory) {
    struct Case {
        int32_t pulldownMode;
        std::vector<std::string> fields;  // top and bottom field's source frame, per output frame
    };
    // 525 lines move the bottom field (rows 1, 3, 5 …).
    const Case cases[] = {
        {0, {"11", "22", "32", "43", "44"}},  // 2:3:2:3
        {1, {"11", "22", "32", "33", "44"}},  // 2:3:3:2
        {2, {"11", "22", "33", "44", "44"}},  // the card makes the cadence: frames as they are
    };
    for (const Case& c : cases) {
        muxer().ChangeAnswers([&](muxersim::MuxerAnswers& a) { a.pulldownMode = c.pulldownMode; });
        BeginOn("525i29.97   8 Bit");
        const int first = feeder.Made() + 1;
        std::vector<std::string> sources;
        for (int n = 0; n < 4; ++n) {
            DecompressRecord r = feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440, static_cast<uint8_t>(0x21 + n)),
                                              n * 1001, 1001, 24000);
            sources.emplace_back(r.srcData, r.srcDataSize);
            Feed(r);
        }
        const std::vector<Seen> seen = Watch(7, 1440 * 2);
        ASSERT_EQ(seen.size(), 5u) << "mode " << c.pulldownMode;
        EXPECT_EQ(FieldsOf(seen), c.fields) << "mode " << c.pulldownMode;
        std::vector<uint32_t> phases;
        for (size_t i = 0; i < seen.size(); ++i) {
            phases.push_back(seen[i].shown.record.pulldownPhase);
            if (i > 0) {
                EXPECT_EQ(seen[i].shown.period, seen[i - 1].shown.period + 1) << "one period each";
            }
        }
        EXPECT_EQ(phases, (std::vector<uint32_t>{1, 2, 3, 4, 5})) << "mode " << c.pulldownMode;
        for (int n = 0; n < 4; ++n) {
            const std::vector<char>& pixels = feeder.Pixels(first + n);
            EXPECT_TRUE(std::string(pixels.data(), pixels.size()) == sources[n]) << "source " << n << " changed";
            EXPECT_EQ(feeder.Of(first + n).count, 1);
        }
        End();
    }
}

TEST_F(VideoOutEndToEnd, ScheduledFramesWaitForTheirTimeOnTheCardsClock) {
    muxer().ChangeAnswers([](muxersim::MuxerAnswers& a) { a.scheduledPlayback = true; });
    BeginOn("525i29.97   8 Bit");
    // The movie's time base runs on the card's clock, as a player sets it up.
    ComponentInstance clock = nullptr;
    ASSERT_EQ(CallComponent(instance_, kQTVideoOutputGetClockSelect, &clock), noErr);
    ASSERT_NE(clock, nullptr);
    testsupport::OwnedTimeBase timeBase(NewTimeBase());
    SetTimeBaseMasterClock(timeBase.get(), clock);
    const TimeRecord zero{wide::from(0), 2997, nullptr};
    SetTimeBaseTime(timeBase.get(), &zero);
    output().SetTimeBase(timeBase.get());
    SetTimeBaseRate(timeBase.get(), 0x10000);

    // Five frames from time 1000: ten frames ahead of the time base.
    constexpr int64_t kFirst = 1000, kDuration = 100;
    for (int n = 0; n < 5; ++n) {
        DecompressRecord r = feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), kFirst + n * kDuration, kDuration, 2997);
        r.frameTime.base = timeBase.get();
        Feed(r);
    }
    // The time base's time as each period began, when the card asked for a frame.
    std::map<uint64_t, int64_t> timeAtPeriod;
    std::vector<Seen> seen;
    for (int p = 0; p < 16; ++p) {
        timeAtPeriod[muxer().Periods()] = GetTimeBaseTime(timeBase.get(), 2997, nullptr);
        for (Seen& s : Watch(1, 0)) seen.push_back(s);
    }
    ASSERT_EQ(seen.size(), 5u);
    // The first frame waited until it was less than two frames away, then
    // the rest followed, one a period, each with its own time.
    const uint64_t first = seen[0].shown.period;
    ASSERT_TRUE(timeAtPeriod.count(first) && timeAtPeriod.count(first - 1));
    EXPECT_GT(timeAtPeriod[first], kFirst - 2 * kDuration);
    EXPECT_LE(timeAtPeriod[first - 1], kFirst - 2 * kDuration);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, static_cast<int>(i + 1));
        EXPECT_EQ(seen[i].shown.period, first + i);
        EXPECT_EQ(seen[i].shown.frameTime.value.value(), kFirst + static_cast<int64_t>(i) * kDuration);
    }
    output().SetTimeBase(nullptr);
}

TEST_F(VideoOutEndToEnd, FlushAndEndCompleteEveryFrameOnce) {
    BeginOn("525i29.97   8 Bit");
    for (int n = 0; n < 3; ++n) Feed(feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), n * 100, 100, 2997));
    muxer().Step(2);
    for (int n = 3; n < 6; ++n) Feed(feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), n * 100, 100, 2997, 0x20000));
    output().Flush();
    EXPECT_FALSE(output().Busy());
    EXPECT_EQ(feeder.NotCompletedOnce(), std::vector<int>{});
    for (int n = 6; n < 9; ++n) Feed(feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), n * 100, 100, 2997));
    muxer().Step(1);
    End();
    EXPECT_EQ(feeder.NotCompletedOnce(), std::vector<int>{});
    EXPECT_THAT(muxer().Violations(), testing::IsEmpty());
    // A new start plays on.
    Begin();
    Feed(feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), 0, 100, 2997));
    const std::vector<Seen> seen = Watch(3, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, feeder.Made());
    EXPECT_FALSE(feeder.Of(feeder.Made()).skipped);
}


// Which source row each card row of a 720-wide '2vuy' picture came from:
// every source row holds its own number in its first two bytes.
void NumberRows(std::vector<char>& pixels) {
    for (size_t row = 0; row < pixels.size() / 1440; ++row) {
        pixels[row * 1440] = static_cast<char>(row & 0xFF);
        pixels[row * 1440 + 1] = static_cast<char>(0x10 + (row >> 8));
    }
}
std::vector<int> RowNumbers(const std::string& picture, uint32_t rows) {
    std::vector<int> numbers;
    for (uint32_t row = 0; row < rows; ++row)
        numbers.push_back(static_cast<uint8_t>(picture[row * 1440]) + (static_cast<uint8_t>(picture[row * 1440 + 1]) - 0x10) * 256);
    return numbers;
}

TEST_F(VideoOutEndToEnd, AStillShowsOneSourceFieldInBothCardFields) {
    struct Case {
        const char* mode;
        uint32_t rows;
        int field;  // the source row the still's field starts at: the dominant field's
    };
    const Case cases[] = {{"525i29.97   8 Bit", 486, 0}, {"625i25   8 Bit", 576, 1}};
    for (const Case& c : cases) {
        BeginOn(c.mode);
        for (const bool stillMode : {false, true}) {
            muxer().ChangeAnswers([&](muxersim::MuxerAnswers& a) { a.singleFieldStillMode = stillMode; });
            // QuickTime waits for a synchronous frame: it returns once the frame is copied.
            DecompressRecord r = feeder.Frame(720, c.rows, '2vuy', 1440);
            NumberRows(feeder.Pixels(feeder.Made()));
            Feed(r);
            EXPECT_EQ(feeder.Of(feeder.Made()).count, 1);
            const std::vector<Seen> seen = Watch(2, size_t{1440} * c.rows);
            ASSERT_EQ(seen.size(), 1u) << c.mode;
            std::vector<int> expected;
            for (uint32_t row = 0; row < c.rows; ++row)
                expected.push_back(stillMode ? static_cast<int>(row / 2 * 2) + c.field : static_cast<int>(row));
            EXPECT_EQ(RowNumbers(seen[0].picture, c.rows), expected) << c.mode << (stillMode ? " still" : "");
        }
        End();
    }
}

TEST_F(VideoOutEndToEnd, BurnInDrawsWhatEachModeAsksFor) {
    struct Case {
        int32_t mode;
        bool muxerTimecode;  // the Muxer's own start timecode, which the frame lacks
        TimecodeBurnMode kind;
        const char* what;
    };
    const Case cases[] = {
        {1, false, kTimecodeBurnTimecode, "timecode"},
        {1, true, kTimecodeBurnPlaceholder, "placeholder without timecode"},
        {2, false, kTimecodeBurnUserBits, "user bits"},
        {3, false, kTimecodeBurnCounter, "frame number"},
        {4, false, kTimecodeBurnCounter, "raw time value"},
    };
    constexpr int64_t kFrame = 7;
    for (const Case& c : cases) {
        muxer().ChangeAnswers([&](muxersim::MuxerAnswers& a) {
            a.burnInEnabled = true;
            a.burnInMode = c.mode;
            a.outputTimecodeSet = c.muxerTimecode;
        });
        BeginOn("525i29.97   8 Bit");
        DecompressRecord r = feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440), kFrame * 1001, 1001, 30000);
        Stamp(feeder, feeder.Made(), 1440);
        std::string expected(r.srcData, r.srcDataSize);
        Feed(r);
        const std::vector<Seen> seen = Watch(2, 1440 * 486);
        ASSERT_EQ(seen.size(), 1u) << c.what;

        // The frame's timecode counts from the Muxer's start at 0; the
        // counters show the frame number, or the time value itself.
        CRP188 burn(static_cast<uint32_t>(kFrame), kTimecodeFormat2997Drop);
        ASSERT_TRUE(burn.InitBurnIn(static_cast<MAVKFrameBufferFormat>(1), SIZE{720, 486}));
        const int32_t value = c.mode == 4 ? static_cast<int32_t>(kFrame * 1001) : kBurnFrameCount;
        ASSERT_TRUE(burn.BurnTC(expected.data(), 1440, c.kind, value));
        EXPECT_NE(expected, std::string(r.srcData, r.srcDataSize)) << c.what << ": something is drawn";
        EXPECT_TRUE(seen[0].picture == expected) << c.what;
        EXPECT_TRUE(std::string(r.srcData, r.srcDataSize) != expected) << c.what << ": the source is left alone";
        End();
    }
}

TEST_F(VideoOutEndToEnd, CaptionsGoIntoRowsOneAndTwoOfConverted525LinePictures) {
    struct Case {
        const char* mode;
        uint32_t width, height, rowBytes;
        OSType format;
        bool timed;
        bool captioned;
    };
    const Case cases[] = {
        {"525i29.97   8 Bit", 720, 486, 1440, '2vuy', false, true},
        // A card-ready timed picture goes as it is, without captions.
        {"525i29.97   8 Bit", 720, 486, 1440, '2vuy', true, false},
        {"525i29.97 10 Bit", 720, 486, 1440, '2vuy', false, false},
        {"1080i29.97   8 Bit", 1920, 1080, 3840, '2vuy', false, false},
    };
    const uint8_t bytes[4] = {'T', 'a', 'r', 'n'};
    CMAVKLine21Captioner reference;
    reference.InitEncodeBuffer(7);
    const std::string line1(reinterpret_cast<const char*>(reference.EncodeLine('T', 'a')), reference.EncodeLineLength());
    const std::string line2(reinterpret_cast<const char*>(reference.EncodeLine('r', 'n')), reference.EncodeLineLength());
    for (const Case& c : cases) {
        BeginOn(c.mode);
        DecompressRecord r = feeder.Frame(c.width, c.height, c.format, c.rowBytes, 0x40);
        if (c.timed) {
            r = feeder.Timed(r, 0, 1001, 30000);
        } else {
            r.async = 1;
            r.untimed = 1;
        }
        r.hasCaptions = 1;
        std::memcpy(r.captionBytes, bytes, 4);
        const std::string source(r.srcData, r.srcDataSize);
        Feed(r);
        const std::vector<Seen> seen = Watch(2, size_t{c.rowBytes} * 3);
        ASSERT_EQ(seen.size(), 1u) << c.mode;
        const std::string& card = seen[0].picture;
        const std::string row1 = card.substr(c.rowBytes, line1.size());
        const std::string row2 = card.substr(size_t{c.rowBytes} * 2, line2.size());
        EXPECT_EQ(row1 == line1 && row2 == line2, c.captioned) << c.mode << (c.timed ? " timed" : " untimed");
        if (c.format == '2vuy' && c.captioned) {
            EXPECT_EQ(card.substr(0, c.rowBytes), source.substr(0, c.rowBytes)) << "row 0 is the picture's";
        }
        EXPECT_EQ(std::string(r.srcData, r.srcDataSize), source) << "the source is left alone";
        End();
    }
}

}  // namespace
}  // namespace videoouttest
