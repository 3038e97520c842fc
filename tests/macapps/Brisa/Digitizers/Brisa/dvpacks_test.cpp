/*
 * Calls the digitizer's DV pack writers on hand-built buffers and then drives compression through
 * a fake codec. Buffers are laid out as 12000-byte sequences whose three VAUX blocks start at
 * offsets 243, 323 and 403, each holding 15 five-byte packs. The pack tests cover where a caption
 * pack is placed, how far the writer walks by sequence count and buffer length, and the DVCPRO HD
 * timecode and binary-group subcode packs. The compression tests check that the result buffers
 * stay distinct while in flight, that released buffers are reused, that a compressor failure gives
 * everything back, and that a new set-up waits for held buffers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "digitizerfixture.h"
#include "support/fakecodec.h"

namespace digitizertest {
namespace {


// Sequences whose VAUX packs are all empty (0xFF).
std::vector<char> EmptyVaux(int sequences) {
    // The buffer starts zeroed; only each pack's header byte is set to 0xFF, marking it empty.
    std::vector<char> data(sequences * kSequence, 0);
    for (int s = 0; s < sequences; ++s)
        for (int block = 0; block < 3; ++block)
            for (int pack = 0; pack < 15; ++pack) data[s * kSequence + 243 + 80 * block + 5 * pack] = char(0xFF);
    return data;
}

// Copies count bytes starting at from, for comparing against a pack.
std::vector<uint8_t> Bytes(const std::vector<char>& data, size_t from, size_t count) {
    return std::vector<uint8_t>(data.begin() + from, data.begin() + from + count);
}

class DigitizerDVPacks : public DigitizerTest {};

TEST_F(DigitizerDVPacks, CaptionPackPlacement) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    const std::vector<uint8_t> caption{0x65, 0xC1, 0xC2, 0xC3, 0xC4};
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> headers;  // sequence offset, header byte
        size_t expected;                                  // 0: nowhere
    };
    // 253 is pack 2 of block 0 (243 + 5 × 2) and 278 is pack 7; 303 is pack 12; 423 is pack 4 of
    // block 2 (403 + 5 × 4). An expected offset of 0 means no write at all.
    const Case cases[] = {
        {"first empty pack", {}, 243},
        {"after the source pack at 2", {{253, 0x60}}, 278},
        {"source pack at 12: the first empty one", {{303, 0x60}}, 243},
        {"an existing caption pack", {{253, 0x60}, {400 + 3 + 5 * 4, 0x65}}, 423},
        {"no place at all", {{303, 0x60}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> data = EmptyVaux(10);
        // The full case gives every pack the header 0x50, so no empty pack remains and the buffer
        // must come back unchanged.
        const bool full = std::string(c.name) == "no place at all";
        for (int s = 0; s < 10; ++s) {
            if (full)
                for (int block = 0; block < 3; ++block)
                    for (int pack = 0; pack < 15; ++pack) data[s * kSequence + 243 + 80 * block + 5 * pack] = 0x50;
            for (const auto& [offset, header] : c.headers) data[s * kSequence + offset] = static_cast<char>(header);
        }
        // A copy to compare against when nothing may be written.
        const std::vector<char> before = data;
        ASSERT_EQ(digitizer().AddCaptionDataToDVStream(data.data(), static_cast<int32_t>(data.size()), 'dvc ', 0xC1,
                                                       0xC2, 0xC3, 0xC4),
                  noErr);
        for (int s = 0; s < 10; ++s) {
            if (c.expected)
                EXPECT_EQ(Bytes(data, s * kSequence + c.expected, 5), caption) << c.name << ", sequence " << s;
            else
                EXPECT_EQ(data, before) << c.name;
        }
    }
}

TEST_F(DigitizerDVPacks, CaptionsGoIntoEverySequenceOfTheFrameAndNoFurther) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    std::vector<char> dv50 = EmptyVaux(21);
    // The buffer holds 21 sequences but a 'dv5n' frame has 20, so the last sequence must stay
    // untouched.
    ASSERT_EQ(digitizer().AddCaptionDataToDVStream(dv50.data(), 21 * kSequence, 'dv5n', 1, 2, 3, 4), noErr);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(static_cast<uint8_t>(dv50[s * kSequence + 243]), 0x65) << s;
    EXPECT_EQ(static_cast<uint8_t>(dv50[20 * kSequence + 243]), 0xFF) << "past the frame's 20 sequences";

    // A short buffer is walked only as far as it holds whole sequences.
    std::vector<char> shortFrame = EmptyVaux(3);
    // 3 × 12000 - 1 bytes holds only two whole sequences: sequence 1 gets the pack and sequence 2
    // does not.
    ASSERT_EQ(digitizer().AddCaptionDataToDVStream(shortFrame.data(), 3 * kSequence - 1, 'dvc ', 1, 2, 3, 4), noErr);
    EXPECT_EQ(static_cast<uint8_t>(shortFrame[kSequence + 243]), 0x65);
    EXPECT_EQ(static_cast<uint8_t>(shortFrame[2 * kSequence + 243]), 0xFF);
}

TEST_F(DigitizerDVPacks, SubcodeTimecodeAndBinaryGroupPacks) {
    OpenOn(SettingsOf(4, 2, 1, 1));
    char syncBlock[8] = {};
    CRP188 tc(4, 3, 2, 1, kTimecodeFormat30);
    // The timecode pack goes at byte 3 of the 8-byte sync block, as 0x13 and then frames, seconds,
    // minutes and hours.
    ASSERT_EQ(digitizer().SetDVCProHDTimeCodeSSYB(syncBlock, tc), noErr);
    EXPECT_EQ(std::vector<uint8_t>(syncBlock + 3, syncBlock + 8), (std::vector<uint8_t>{0x13, 0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(syncBlock[0], 0) << "only the pack is written";
}

TEST_F(DigitizerDVPacks, DVCProHD720pSubcodeOverTwoChannelsOfTenSequences) {
    testsupport::FakeCodec dvhp('imco', 'dvhp', 'appl');
    // The fake 'dvhp' codec lets the compression be set up for DVCPRO HD 720p.
    OpenOn(SettingsOf(4, 2, 1, 1));
    Rect bounds{0, 0, 720, 1280};
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'dvhp'}, static_cast<int16_t>(24), &bounds, 0u, 0u, 0),
              noErr);
    CRP188 tc(5, 4, 3, 2, kTimecodeFormat30);
    tc.SetVaricamFrameActive(true, 0);
    tc.SetVaricamFrameActive(true, 1);
    TestFrame frame(16);
    tc.GetRP188Reg(frame.frame.GetFrameInfo().rp188);
    // Only the present bit is set, so frame ID 0 is passed.
    frame.frame.GetFrameInfo().rp188.DBB = 1u << 17;

    std::vector<char> data(21 * kSequence, 0);
    // The buffer holds 21 sequences, but the walk is given 20.
    ASSERT_EQ(digitizer().ProcessDVCProHDVariCamBits(&frame.frame, data.data(), 20 * kSequence), noErr);
    for (int s = 0; s < 20; ++s) {
        for (const size_t block : {80, 160}) {
            const size_t at = s * kSequence + block;
            // Both subcode blocks of every sequence get the timecode pack at offset 30, a 0x14
            // pack at 38 and another 0x13 pack at 46.
            EXPECT_EQ(Bytes(data, at + 30, 5), (std::vector<uint8_t>{0x13, 0x05, 0x04, 0x03, 0x02})) << s;
            EXPECT_EQ(Bytes(data, at + 38, 5)[0], 0x14);
            EXPECT_EQ(Bytes(data, at + 38, 5)[1], 0x57) << "59.94, both frames active";
            EXPECT_EQ(Bytes(data, at + 38, 5)[3], 2) << "the counter, moved by two";
            EXPECT_EQ(Bytes(data, at + 46, 5)[0], 0x13);
            // The bytes just before and just after the first pack stay zero.
            EXPECT_EQ(data[at + 29], 0);
            EXPECT_EQ(data[at + 35], 0);
        }
    }
    EXPECT_EQ(data[20 * kSequence + 80 + 30], 0) << "past the 20 sequences";
    // Data that ends inside the walk stops it.
    EXPECT_EQ(digitizer().ProcessDVCProHDVariCamBits(&frame.frame, data.data(), 19 * kSequence), -1);
    // A frame without timecode gets nothing.
    frame.frame.GetFrameInfo().rp188.DBB = 0;
    std::vector<char> untouched(20 * kSequence, 0);
    // The call answers -1 and leaves the buffer all zeros.
    EXPECT_EQ(digitizer().ProcessDVCProHDVariCamBits(&frame.frame, untouched.data(), 20 * kSequence), -1);
    EXPECT_EQ(untouched, std::vector<char>(20 * kSequence, 0));
}

TEST_F(DigitizerDVPacks, BinaryGroupByteAtSixtyFrames) {
    // A 60-frame set-up, under which binary group 2 sets byte 4 of the sync block to 0x66.
    OpenOn(SettingsOf(5, 1, 1, 1));
    char syncBlock[8] = {};
    CRP188 tc(0, 0, 0, 0, kTimecodeFormat30);
    ASSERT_EQ(digitizer().SetDVCProHDBinaryGroupSSYB(syncBlock, tc, 2), noErr);
    EXPECT_EQ(static_cast<uint8_t>(syncBlock[4]), 0x66);
}

// Opens on 525i29.97, sets 'dvc ' compression over 480 by 720 and arms capture, with a fake codec
// reporting 1000 bytes as both its maximum and its output size.
class DigitizerCompression : public DigitizerTest {
protected:
    void SetUp() override {
        DigitizerTest::SetUp();
        dv.behaviour.maxCompressionSize = 1000;
        dv.behaviour.compressedSize = 1000;
        muxer.answers.settings = SettingsOf(32, 4, 2, 2);
        ASSERT_EQ(Open(), noErr);
        Rect bounds{0, 0, 480, 720};
        ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'dvc '}, static_cast<int16_t>(24), &bounds, 0u, 0u, 0),
                  noErr);
        StartCapture();
    }
    // The fake codec declared here records each compression call for later checks.
    testsupport::FakeCodec dv{'imco', 'dvc ', 'appl'};
    std::vector<std::unique_ptr<TestFrame>> frames;
    // Each frame is kept in frames so its buffer lives until the digitizer gives it back to the
    // Muxer.
    void Deliver(int count) {
        for (int i = 0; i < count; ++i) {
            frames.push_back(std::make_unique<TestFrame>(486 * 1440, i));
            ASSERT_TRUE(muxer.DeliverCapturedFrame(&frames.back()->frame));
        }
    }
};

TEST_F(DigitizerCompression, FramesInFlightNeverShareABufferAndBuffersAreReused) {
    Deliver(2);
    const HandOut a = CompressDone();
    const HandOut b = CompressDone();
    ASSERT_NE(a.data, nullptr);
    ASSERT_NE(b.data, nullptr);
    EXPECT_NE(a.data, b.data);
    EXPECT_EQ(a.size, 1000);
    // The compressor saw the picture from line 4 of the frame.
    const std::vector<CodecCompressParams> seen = dv.Compressions();
    // 4 × 1440 bytes into the buffer is row 4 of the 1440-byte rows.
    EXPECT_EQ(seen.back().srcPixMap.baseAddr, frames[1]->frame.buffer + 4 * 1440);
    EXPECT_EQ(seen.back().srcPixMap.rowBytes, 1440);
    ASSERT_EQ(Release(a.data), noErr);
    Deliver(1);
    const HandOut c = CompressDone();
    // Released buffer a comes back for the next frame, while b is still held.
    EXPECT_EQ(c.data, a.data) << "the freed buffer is taken off the free list";
    Deliver(1);
    const HandOut d = CompressDone();
    // With b and c both held, d gets a third buffer.
    EXPECT_NE(d.data, b.data);
    EXPECT_NE(d.data, c.data);
    for (Ptr p : {b.data, c.data, d.data}) Release(p);
    // Once every buffer is released, no frame is still out with the digitizer and none was
    // released wrongly.
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerCompression, AFailingCompressorGivesTheBufferAndTheFrameBackOnce) {
    Deliver(1);
    // The failure, set after the delivery, still shows in the result of CompressDone.
    dv.behaviour.bandResult = -8960;
    const HandOut failed = CompressDone();
    EXPECT_EQ(failed.result, -8960);
    // A failed compression reports nothing queued.
    EXPECT_EQ(failed.queued, 0);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
    // Nothing stays handed out: a flush does not wait.
    const auto start = std::chrono::steady_clock::now();
    digitizer().Flush();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // With the codec succeeding again, the next frame must get a buffer as usual.
    dv.behaviour.bandResult = noErr;
    Deliver(1);
    const HandOut next = CompressDone();
    ASSERT_NE(next.data, nullptr);
    Release(next.data);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerCompression, ASetUpWhileTheClientHoldsABufferFreesItOnlyWhenItComesBack) {
    Deliver(1);
    const HandOut held = CompressDone();
    ASSERT_NE(held.data, nullptr);
    Rect bounds{0, 0, 480, 720};
    // A new compression set-up while buffer held is still out to the client.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'dvc '}, static_cast<int16_t>(24), &bounds, 0u, 0u, 0),
              noErr);
    // Writing all 1000 bytes shows the held buffer is still allocated after the set-up.
    std::memset(held.data, 0x11, 1000);  // still the client's
    ASSERT_EQ(Release(held.data), noErr);
    // Releasing it afterwards still answers noErr and leaves no frame out.
    EXPECT_EQ(muxer.FramesOut(), 0u);
}

}  // namespace
}  // namespace digitizertest
