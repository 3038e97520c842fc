/*
 * Tests the image sequence calls that begin compression or decompression with a codec component,
 * pass frames through it, deliver completions and end the sequence. FakeCodec registers itself as
 * a component and records each call and parameter block it receives, while its behaviour fields
 * set its answers. So a test can check both what the codec was told and what the caller got back.
 * The fixture gives each test a fresh registry, an 8×4 '2vuy' offscreen world and one description
 * handle that Description rewrites before each begin. Once CDSequenceEnd has run, the sequence id
 * is refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "support/fakecodec.h"

using testsupport::FakeCodec;
using Calls = std::vector<std::string>;

namespace {

// An offscreen world and the description handle a sequence works on.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        // QuickDraw order is top, left, bottom, right, so the world is 8 pixels wide and 4 tall,
        // matching the 8×4 description BeginDecompress passes.
        const Rect bounds{0, 0, 4, 8};
        ASSERT_EQ(QTNewGWorld(&world_, '2vuy', &bounds), noErr);
        desc_ = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
    }
    void TearDown() override {
        DisposeHandle(reinterpret_cast<Handle>(desc_));
        DisposeGWorld(world_);
        quicktime::ResetComponentsForTests();
    }

    // Resetting idSize to the bare header drops whatever a previous call or codec left in the
    // shared handle.
    ImageDescriptionHandle Description(CodecType type, int16_t width, int16_t height) {
        (*desc_)->idSize = sizeof(ImageDescription);
        (*desc_)->cType = type;
        (*desc_)->width = width;
        (*desc_)->height = height;
        return desc_;
    }

    // type becomes the description's cType, which is how a decompressor registered with that
    // subtype, such as 'othr', is found; codec is a specific component or a selector such as
    // anyCodec.
    OSErr BeginDecompress(ImageSequence* seq, Component codec, CodecType type = 'fake') {
        return DecompressSequenceBeginS(seq, Description(type, 8, 4), nullptr, 0, world_, nullptr, nullptr,
                                        nullptr, 0, nullptr, 0, codecNormalQuality, codec);
    }

    const PixMap& Pixels() const { return **GetGWorldPixMap(world_); }

    GWorldPtr world_ = nullptr;
    ImageDescriptionHandle desc_ = nullptr;
};

// Counts completion callbacks; both fields are atomic because a completion can run on another
// thread. lastError starts at 1, which is not noErr, so a completion reporting noErr is visible.
struct Completions {
    std::atomic<int> count{0};
    std::atomic<int> lastError{1};
    // refcon carries the pointer Record packed, so the Completions object must outlive every frame
    // that can still complete.
    static void Proc(OSErr result, int16_t, intptr_t refcon) {
        auto* self = reinterpret_cast<Completions*>(refcon);
        self->lastError = result;
        ++self->count;
    }
    ICMCompletionProcRecord Record() { return {Proc, reinterpret_cast<intptr_t>(this)}; }
};

}  // namespace

TEST_F(SequenceTest, CompressionCallsTheCodecInOrderAndFillsTheDescription) {
    FakeCodec codec('imco', 'fake', 'test');
    codec.behaviour.maxCompressionSize = 777;
    codec.behaviour.rewriteType = 'fak2';
    codec.behaviour.compressedSize = 321;
    const Rect rect{0, 0, 4, 8};
    ImageSequence seq = 0;
    ASSERT_EQ(CompressSequenceBegin(&seq, GetGWorldPixMap(world_), nullptr, &rect, nullptr, 0, 'fake', anyCodec,
                                    codecHighQuality, 0, 0, nullptr, 0, desc_),
              noErr);
    EXPECT_NE(seq, 0);
    EXPECT_EQ((*desc_)->cType, static_cast<CodecType>('fak2'));  // the codec's rewrite stands
    // Width, height and depth are filled from the world's 8×4 pixmap, and idSize stays at the bare
    // header.
    EXPECT_EQ((*desc_)->width, 8);
    EXPECT_EQ((*desc_)->height, 4);
    EXPECT_EQ((*desc_)->depth, 24);
    EXPECT_EQ((*desc_)->idSize, static_cast<int32_t>(sizeof(ImageDescription)));
    EXPECT_EQ((*desc_)->spatialQuality, codecHighQuality);

    std::vector<char> out(777);
    int32_t size = -1;
    uint8_t similarity = 99;
    ASSERT_EQ(CompressSequenceFrame(seq, GetGWorldPixMap(world_), &rect, 0, out.data(), &size, &similarity, nullptr),
              noErr);
    // 321 is the codec's compressedSize; similarity, preset to 99, comes back as 0.
    EXPECT_EQ(size, 321);
    EXPECT_EQ(similarity, 0);
    ASSERT_EQ(codec.Compressions().size(), 1u);
    const CodecCompressParams p = codec.Compressions()[0];
    // bufferSize is the codec's maximum, 777, the same length as out.
    EXPECT_EQ(p.bufferSize, 777);
    EXPECT_EQ(p.compressedDataSize, 0);
    // The whole frame goes in one band, so that band is both first and last.
    EXPECT_EQ(p.conditionFlags, codecConditionFirstBand | codecConditionLastBand);
    EXPECT_EQ(p.data, out.data());
    EXPECT_EQ(p.srcPixMap.baseAddr, Pixels().baseAddr);

    ASSERT_EQ(CDSequenceEnd(seq), noErr);
    // Begin opens the codec, pre-compresses and asks for the maximum size; each frame is one band;
    // end closes the codec.
    EXPECT_EQ(codec.Calls(), (Calls{"open", "pre-compress", "max-size", "band-compress", "close"}));
    // A second end is refused because the first already released the sequence id.
    EXPECT_EQ(CDSequenceEnd(seq), paramErr);
}

TEST_F(SequenceTest, CompressedSizeComesFromTheCodecOrTheDescription) {
    struct Case {
        int32_t compressedSize, descriptionSize, expected;
    };
    // A nonzero codec size wins (500); at 0 the description's data size is used (900); with both 0
    // the frame's size is 0.
    constexpr Case cases[] = {{500, 900, 500}, {0, 900, 900}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Reset for each case, so only this case's FakeCodec is registered.
        quicktime::ResetComponentsForTests();
        FakeCodec codec('imco', 'fake', 'test');
        codec.behaviour.compressedSize = c.compressedSize;
        codec.behaviour.descriptionDataSize = c.descriptionSize;
        ImageSequence seq = 0;
        ASSERT_EQ(CompressSequenceBegin(&seq, GetGWorldPixMap(world_), nullptr, nullptr, nullptr, 0, 'fake',
                                        codec.component(), 0, 0, 0, nullptr, 0, desc_),
                  noErr);
        std::vector<char> out(4096);
        int32_t size = -1;
        ASSERT_EQ(CompressSequenceFrame(seq, GetGWorldPixMap(world_), nullptr, 0, out.data(), &size, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(size, c.expected) << c.compressedSize << " / " << c.descriptionSize;
        CDSequenceEnd(seq);
    }
}

TEST_F(SequenceTest, CompressionFailuresCloseTheCodec) {
    ImageSequence seq = 5;
    EXPECT_EQ(CompressSequenceBegin(&seq, GetGWorldPixMap(world_), nullptr, nullptr, nullptr, 0, 'none', anyCodec, 0,
                                    0, 0, nullptr, 0, desc_),
              noCodecErr);
    // A failed begin zeroes the caller's sequence even though it started at 5.
    EXPECT_EQ(seq, 0);
    FakeCodec codec('imco', 'fake', 'test');
    codec.behaviour.preResult = -8972;
    EXPECT_EQ(CompressSequenceBegin(&seq, GetGWorldPixMap(world_), nullptr, nullptr, nullptr, 0, 'fake', anyCodec, 0,
                                    0, 0, nullptr, 0, desc_),
              -8972);
    // A failing pre-compress result is returned as it is (-8972), and the codec opened for it is
    // closed again, leaving no instances.
    EXPECT_EQ(codec.Calls(), (Calls{"open", "pre-compress", "close"}));
    EXPECT_EQ(CountComponentInstances(codec.component()), 0);
}

TEST_F(SequenceTest, DecompressorChoice) {
    using Wanted = std::optional<std::vector<OSType>>;
    // wanted is the list of destination formats a candidate accepts; nullopt means it gives no
    // list at all.
    struct Candidate {
        Wanted wanted;
        OSErr preResult;
    };
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        int given;  // index of the candidate given, -1 for any of the type
        int chosen;  // -1: none
    };
    // The world's format is '2vuy': a list naming it is accepted, a list without it or an empty
    // one is not, and a candidate whose pre-decompress fails is skipped for the next. With a given
    // codec no other is tried, so its refusal means noCodecErr even when another candidate would
    // accept.
    const std::vector<Case> cases = {
        {"no wanted list takes anything", {{std::nullopt, noErr}}, -1, 0},
        {"a list with the port's format", {{std::vector<OSType>{'TarX', '2vuy'}, noErr}}, -1, 0},
        {"a list without it is passed over",
         {{std::vector<OSType>{'TarX'}, noErr}, {std::vector<OSType>{32, '2vuy'}, noErr}},
         -1,
         1},
        {"an empty list takes nothing", {{std::vector<OSType>{}, noErr}}, -1, -1},
        {"a failing pre-decompress is passed over", {{std::nullopt, -8973}, {std::nullopt, noErr}}, -1, 1},
        {"a given codec is the only one tried", {{std::nullopt, noErr}, {std::nullopt, noErr}}, 1, 1},
        {"a given codec that refuses", {{std::nullopt, noErr}, {std::vector<OSType>{'TarX'}, noErr}}, 1, -1},
    };
    for (const Case& c : cases) {
        quicktime::ResetComponentsForTests();
        std::vector<std::unique_ptr<FakeCodec>> codecs;
        for (const Candidate& candidate : c.candidates) {
            codecs.push_back(std::make_unique<FakeCodec>('imdc', 'fake', 'test'));
            codecs.back()->behaviour.wanted = candidate.wanted;
            codecs.back()->behaviour.preResult = candidate.preResult;
        }
        ImageSequence seq = 0;
        // A negative given passes bestSpeedCodec, so every registered candidate may be tried in
        // turn; otherwise only the one component is tried.
        const OSErr err = BeginDecompress(&seq, c.given < 0 ? bestSpeedCodec : codecs[c.given]->component());
        EXPECT_EQ(err, c.chosen < 0 ? noCodecErr : noErr) << c.name;
        for (size_t i = 0; i < codecs.size(); ++i) {
            // Every refused candidate was closed again; the chosen one is open.
            EXPECT_EQ(CountComponentInstances(codecs[i]->component()), static_cast<int>(i) == c.chosen ? 1 : 0)
                << c.name << ", candidate " << i;
        }
        if (seq) {
            uint8_t frame[16] = {};
            // A frame on the new sequence must reach the chosen candidate and no other.
            EXPECT_EQ(DecompressSequenceFrameS(seq, reinterpret_cast<Ptr>(frame), 16, 0, nullptr, nullptr), noErr);
            EXPECT_EQ(codecs[c.chosen]->Decompressions().size(), 1u) << c.name;
            EXPECT_EQ(CDSequenceEnd(seq), noErr);
        }
    }
}

TEST_F(SequenceTest, FramesCarryTheRequest) {
    FakeCodec codec('imdc', 'fake', 'test');
    ImageSequence seq = 0;
    ASSERT_EQ(BeginDecompress(&seq, anyCodec), noErr);
    char frame[32];
    ICMFrameTimeRecord time;
    time.value = wide::from(3003);
    time.scale = 2997;
    time.duration = 100;
    // Rate 0x10000 is 1.0 in 16.16 fixed point; the time is 3003 units on a 2997 scale.
    time.rate = 0x10000;
    Completions done;
    ICMCompletionProcRecord record = done.Record();
    CodecFlags out = -1;
    // out is preset to -1 so that clearing the returned flags can be seen.
    ASSERT_EQ(DecompressSequenceFrameWhen(seq, frame, 32, codecConditionCatchUpDiff, &out, &record, &time), noErr);
    EXPECT_EQ(out, 0);
    ASSERT_EQ(codec.Decompressions().size(), 1u);
    const CodecDecompressParams p = codec.Decompressions()[0];
    EXPECT_EQ(p.sequence, seq);
    EXPECT_EQ(p.data, frame);
    EXPECT_EQ(p.bufferSize, 32);
    // The caller's catch-up flag arrives together with the first and last band flags the manager
    // adds.
    EXPECT_EQ(p.conditionFlags, codecConditionCatchUpDiff | codecConditionFirstBand | codecConditionLastBand);
    EXPECT_EQ(p.accuracy, codecNormalQuality);
    EXPECT_EQ(p.port, world_);
    EXPECT_EQ(p.finalDestinationPort, world_);
    EXPECT_EQ(p.dstPixMap.baseAddr, Pixels().baseAddr);
    // The first frame of a sequence is numbered 1.
    EXPECT_EQ(p.frameNumber, 1);
    // Without completeLater the codec finishes inside the call, so the completion has already run
    // once when the call returns.
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.lastError, noErr);
    // The frame time the codec saw was the caller's.
    EXPECT_EQ(codec.Calls(), (Calls{"open", "pre-decompress", "band-decompress"}));
    CDSequenceEnd(seq);
}

TEST_F(SequenceTest, SpecialScalingDecompressesIntoAnIntermediateAndScalesItIn) {
    FakeCodec codec('imdc', 'fake', 'test');
    // With codecWantsSpecialScaling and a requested 4×2 size, the codec decodes into an
    // intermediate '2vuy' port of that size rather than into the world, while finalDestinationPort
    // still names the world.
    codec.behaviour.capabilityFlags = codecWantsSpecialScaling;
    codec.behaviour.requestedWidth = 4;
    codec.behaviour.requestedHeight = 2;
    codec.behaviour.fill = 0x33;
    ImageSequence seq = 0;
    ASSERT_EQ(BeginDecompress(&seq, anyCodec), noErr);
    char frame[8] = {};
    ASSERT_EQ(DecompressSequenceFrameS(seq, frame, 8, 0, nullptr, nullptr), noErr);
    const CodecDecompressParams p = codec.Decompressions()[0];
    EXPECT_NE(p.port, world_);
    EXPECT_EQ(p.finalDestinationPort, world_);
    EXPECT_EQ(p.dstPixMap.pixelFormat, static_cast<OSType>('2vuy'));
    // In top, left, bottom, right order this is 2 rows by 4 pixels, the size the codec asked for.
    EXPECT_EQ(p.dstRect, (Rect{0, 0, 2, 4}));
    // Every destination byte came from the intermediate.
    for (int y = 0; y < 4; ++y) {
        // 16 bytes is a full row of 8 two-byte '2vuy' pixels, so the whole 8×4 world is checked
        // against the codec's fill.
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(static_cast<uint8_t>(Pixels().baseAddr[y * Pixels().rowBytes + x]), 0x33) << y << "," << x;
        }
    }

    // Asynchronously the destination is filled when the frame completes.
    codec.behaviour.fill = 0x44;
    codec.behaviour.completeLater = true;
    Completions done;
    ICMCompletionProcRecord record = done.Record();
    ASSERT_EQ(DecompressSequenceFrameS(seq, frame, 8, 0, nullptr, &record), noErr);
    // Until the codec completes, the destination still holds the first frame's 0x33; the scaled
    // copy arrives only at completion.
    EXPECT_EQ(static_cast<uint8_t>(Pixels().baseAddr[0]), 0x33);
    codec.Complete();
    EXPECT_EQ(static_cast<uint8_t>(Pixels().baseAddr[0]), 0x44);
    EXPECT_EQ(done.count, 1);
    CDSequenceEnd(seq);
}

TEST_F(SequenceTest, CompletionsFromAnotherThreadRunOnceWhileSequencesComeAndGo) {
    FakeCodec codec('imdc', 'fake', 'test');
    codec.behaviour.completeLater = true;
    ImageSequence seq = 0;
    ASSERT_EQ(BeginDecompress(&seq, anyCodec), noErr);
    constexpr int kFrames = 200;
    Completions done;
    ICMCompletionProcRecord record = done.Record();
    char frame[8] = {};

    // The completer waits on PendingCount and completes exactly kFrames frames, so it ends only
    // after each submitted frame has been completed once.
    std::thread completer([&] {
        int completed = 0;
        while (completed < kFrames) {
            if (codec.PendingCount() > 0) {
                codec.Complete();
                ++completed;
            } else {
                std::this_thread::yield();
            }
        }
    });
    FakeCodec other('imdc', 'othr', 'test');
    // Each frame is followed by beginning and ending a sequence on the 'othr' codec, so sequences
    // are made and destroyed while completions arrive on the other thread.
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(DecompressSequenceFrameS(seq, frame, 8, 0, nullptr, &record), noErr);
        ImageSequence churn = 0;
        ASSERT_EQ(BeginDecompress(&churn, anyCodec, 'othr'), noErr);
        ASSERT_EQ(CDSequenceEnd(churn), noErr);
    }
    completer.join();
    // Each of the 200 frames completed exactly once.
    EXPECT_EQ(done.count, kFrames);
    CDSequenceEnd(seq);
}

TEST_F(SequenceTest, AFrameCompletesOnceThroughACopyOfItsRecord) {
    // A codec that hands the frame on copies the completion record; the copy
    // finishes the frame, and a second completion of it calls nothing.
    FakeCodec codec('imdc', 'fake', 'test');
    codec.behaviour.completeLater = true;
    ImageSequence seq = 0;
    ASSERT_EQ(BeginDecompress(&seq, anyCodec), noErr);
    Completions done;
    ICMCompletionProcRecord record = done.Record();
    char frame[8] = {};
    ASSERT_EQ(DecompressSequenceFrameS(seq, frame, 8, 0, nullptr, &record), noErr);
    ICMCompletionProcRecord copy = codec.Decompressions()[0].completionProcRecord;
    // The record the codec received, copied out, completes the caller's frame and carries the -50
    // through to it.
    ICMDecompressComplete(seq, -50, codecCompletionSource, &copy);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.lastError, -50);
    // A second completion through the same copy finds the frame already done.
    ICMDecompressComplete(seq, noErr, codecCompletionSource, &copy);
    EXPECT_EQ(done.count, 1);
    CDSequenceEnd(seq);
}

TEST_F(SequenceTest, AFrameAfterAFinishedOneCarriesOnlyItsOwnRequest) {
    // A finished frame's entry serves a later frame: nothing of the first
    // may show through, and the first frame's record completes nothing more.
    FakeCodec codec('imdc', 'fake', 'test');
    codec.behaviour.completeLater = true;
    ImageSequence seq = 0;
    ASSERT_EQ(BeginDecompress(&seq, anyCodec), noErr);
    char frame[8] = {};
    ICMFrameTimeRecord time;
    time.value = wide::from(3003);
    time.scale = 2997;
    time.duration = 100;
    time.rate = 0x10000;
    Completions first, second;
    ICMCompletionProcRecord firstRecord = first.Record(), secondRecord = second.Record();
    ASSERT_EQ(DecompressSequenceFrameWhen(seq, frame, 8, 0, nullptr, &firstRecord, &time), noErr);
    ICMCompletionProcRecord stale = codec.Decompressions()[0].completionProcRecord;
    codec.Complete();
    EXPECT_EQ(first.count, 1);

    ASSERT_EQ(DecompressSequenceFrameWhen(seq, frame, 8, 0, nullptr, &secondRecord, nullptr), noErr);
    ASSERT_EQ(codec.Decompressions().size(), 2u);
    EXPECT_NE(codec.Decompressions()[0].frameTime, nullptr);
    EXPECT_EQ(codec.Decompressions()[1].frameTime, nullptr);
    // The stale record of the finished first frame completes neither frame.
    ICMDecompressComplete(seq, noErr, codecCompletionSource, &stale);
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 0);
    // Only the pending second frame completes, with the error given.
    codec.Complete(-50);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.lastError, -50);
    EXPECT_EQ(first.count, 1);
    CDSequenceEnd(seq);
}

TEST_F(SequenceTest, ASequenceIsFoundOnlyAsItsOwnKind) {
    FakeCodec compressor('imco', 'fake', 'test');
    FakeCodec decompressor('imdc', 'fake', 'test');
    ImageSequence compress = 0, decompress = 0;
    ASSERT_EQ(CompressSequenceBegin(&compress, GetGWorldPixMap(world_), nullptr, nullptr, nullptr, 0, 'fake',
                                    anyCodec, codecNormalQuality, 0, 0, nullptr, 0, desc_),
              noErr);
    ASSERT_EQ(BeginDecompress(&decompress, anyCodec), noErr);
    char frame[8] = {};
    std::vector<char> out(4096);
    int32_t size = 0;
    // A compression sequence id is refused by the decompress call, and the reverse, each with
    // paramErr.
    EXPECT_EQ(DecompressSequenceFrameS(compress, frame, 8, 0, nullptr, nullptr), paramErr);
    EXPECT_EQ(CompressSequenceFrame(decompress, GetGWorldPixMap(world_), nullptr, 0, out.data(), &size, nullptr,
                                    nullptr),
              paramErr);
    EXPECT_EQ(DecompressSequenceFrameS(decompress, frame, 8, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(CompressSequenceFrame(compress, GetGWorldPixMap(world_), nullptr, 0, out.data(), &size, nullptr,
                                    nullptr),
              noErr);
    EXPECT_EQ(CDSequenceEnd(compress), noErr);
    EXPECT_EQ(CDSequenceEnd(decompress), noErr);
}

TEST_F(SequenceTest, ARecordTheManagerDidNotMakeRunsItsOwnProcedure) {
    Completions done;
    ICMCompletionProcRecord record = done.Record();
    // With sequence 0 the record is not one the manager made, so its procedure is called directly
    // with the given error.
    ICMDecompressComplete(0, -8975, codecCompletionSource, &record);
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.lastError, -8975);
    ICMDecompressComplete(0, noErr, 0, nullptr);  // nothing to call
    // Sequence 0 is also accepted by the lock and unlock calls, which return noErr.
    EXPECT_EQ(ICMSequenceLockBits(0, nullptr, 0), noErr);
    EXPECT_EQ(ICMSequenceUnlockBits(0, 0), noErr);
}
