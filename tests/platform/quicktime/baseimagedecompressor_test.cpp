/*
 * Tests the base image decompressor by registering a sub-codec component that opens the base,
 * makes itself the base's target, records each preflight, initialize and band call the base makes,
 * and passes every other selector to the base. The fixture resets the component registry,
 * registers the base, points SubCodec::current at its own sub-codec, opens it, and sets the
 * decompress parameters to point at a pixel buffer with 64-byte rows. Tests call PreDecompress and
 * then BandDecompress through the sub-codec instance and check the call order and the record
 * passed to the draw step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quicktime/codecs/baseimagedecompressor.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"

using Calls = std::vector<std::string>;

namespace {

// A sub-codec as the software codec is one: it delegates to the base image
// decompressor, is its target, and records what the base asks of it.
struct SubCodec {
    // Entry ignores its storage argument, so it reaches the test's state through this pointer,
    // which must be set before the component is opened because the open case uses it.
    static SubCodec* current;

    ComponentInstance self = nullptr;
    ComponentInstance base = nullptr;
    Calls calls;
    bool offerWorkFunction = false;
    Ptr rewrittenBase = nullptr;
    ImageSubCodecDecompressRecord drawn;
    std::vector<char> userRecordSeen;

    // Reached only through the work function the base builds at the get-work-function case, with
    // this sub-codec as its refcon.
    static ComponentResult DrawBand(void* refcon, ImageSubCodecDecompressRecord* drp) {
        auto* sub = static_cast<SubCodec*>(refcon);
        sub->calls.push_back("draw band (work function)");
        sub->drawn = *drp;
        return noErr;
    }

    static ComponentResult Entry(ComponentParameters* params, void*) {
        SubCodec* sub = current;
        switch (params->what) {
        case kComponentOpenSelect: {
            sub->self = ParamWord<ComponentInstance>(params, 0);
            const OSErr err = OpenADefaultComponent(decompressorComponentType, kBaseCodecSubType, &sub->base);
            if (err != noErr) return err;
            // With the sub-codec as target, the base's calls such as preflight and begin band come
            // back into this Entry.
            return ComponentSetTarget(sub->base, sub->self);
        }
        case kComponentCloseSelect:
            CloseComponent(sub->base);
            return noErr;
        case kComponentCanDoSelect:
            // Answers yes only for the work-function selector, and only when the test asks it to;
            // every other selector answers 0.
            return ParamWord<int16_t>(params, 0) == kComponentGetMPWorkFunctionSelect ? sub->offerWorkFunction : 0;
        case kComponentGetMPWorkFunctionSelect:
            // Slot 1 receives the work function and slot 0 its refcon; passing DrawBand means
            // drawing goes through the work function instead of the draw-band selector.
            return ImageCodecGetBaseMPWorkFunction(sub->base, ParamWord<ComponentMPWorkFunctionUPP*>(params, 1),
                                                   ParamWord<void**>(params, 0),
                                                   NewImageCodecMPDrawBandUPP(DrawBand), sub);
        case kImageCodecPreflightSelect:
            sub->calls.push_back("preflight");
            return noErr;
        case kImageCodecInitializeSelect: {
            sub->calls.push_back("initialize");
            auto* cap = ParamWord<ImageSubCodecDecompressCapabilities*>(params, 0);
            // Asks for a 40-byte user record, which the tests check is cleared for each frame.
            cap->decompressRecordSize = 40;
            cap->canAsync = true;
            return noErr;
        }
        case kImageCodecBeginBandSelect: {
            sub->calls.push_back("begin band");
            auto* drp = ParamWord<ImageSubCodecDecompressRecord*>(params, 1);
            auto* user = static_cast<char*>(drp->userDecompressRecord);
            // Copied before being overwritten with 0x77, so the next frame can show that the base
            // cleared it in between.
            sub->userRecordSeen.assign(user, user + 40);
            std::memset(user, 0x77, 40);
            drp->frameType = 1;
            // The tests check that draw band receives this address instead of the parameters' own
            // pixel address.
            if (sub->rewrittenBase) drp->baseAddr = sub->rewrittenBase;
            return noErr;
        }
        case kImageCodecDrawBandSelect:
            sub->calls.push_back("draw band");
            sub->drawn = *ParamWord<ImageSubCodecDecompressRecord*>(params, 0);
            return noErr;
        case kImageCodecEndBandSelect:
            sub->calls.push_back("end band");
            return noErr;
        default:
            // PreDecompress, BandDecompress and any selector not listed above reach the base this
            // way.
            return DelegateComponentCall(params, sub->base);
        }
    }
};
SubCodec* SubCodec::current = nullptr;

class BaseImageDecompressorTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        ASSERT_NE(quicktime::RegisterBaseImageDecompressor(), nullptr);
        SubCodec::current = &sub_;
        ComponentDescription description;
        description.componentType = decompressorComponentType;
        description.componentSubType = 'subc';
        ASSERT_EQ(OpenAComponent(RegisterComponent(description, SubCodec::Entry, "Sub-codec"), &ci_), noErr);
        params_.dstPixMap.baseAddr = pixels_;
        params_.dstPixMap.rowBytes = 64;
        params_.data = data_;
        params_.capabilities = &capabilities_;
    }
    void TearDown() override {
        CloseComponent(ci_);
        quicktime::ResetComponentsForTests();
        SubCodec::current = nullptr;
    }

    SubCodec sub_;
    ComponentInstance ci_ = nullptr;
    CodecDecompressParams params_;
    CodecCapabilities capabilities_;
    char pixels_[256] = {};
    char data_[16] = {};
    char elsewhere_[256] = {};
};

struct CompletionCount {
    int count = 0;
    // Starts at 1 so a completion that never ran cannot be mistaken for noErr.
    OSErr error = 1;
    int16_t flags = 0;
    static void Proc(OSErr result, int16_t flags, intptr_t refcon) {
        auto* self = reinterpret_cast<CompletionCount*>(refcon);
        ++self->count;
        self->error = result;
        self->flags = flags;
    }
};

}  // namespace

TEST_F(BaseImageDecompressorTest, DrivesTheSubCodecBandByBand) {
    ASSERT_EQ(ImageCodecPreDecompress(ci_, &params_), noErr);
    CompletionCount done;
    // Set after PreDecompress; each BandDecompress reports once, so two calls give a count of 2.
    params_.completionProcRecord = {CompletionCount::Proc, reinterpret_cast<intptr_t>(&done)};
    ASSERT_EQ(ImageCodecBandDecompress(ci_, &params_), noErr);
    EXPECT_EQ(sub_.calls, (Calls{"preflight", "initialize", "begin band", "draw band", "end band"}));
    EXPECT_EQ(sub_.drawn.baseAddr, pixels_);
    EXPECT_EQ(sub_.drawn.rowBytes, 64);
    EXPECT_EQ(sub_.drawn.codecData, data_);
    EXPECT_EQ(sub_.drawn.frameType, 1);
    ASSERT_NE(sub_.drawn.userDecompressRecord, nullptr);
    // The user record is the sub-codec's 40 bytes, cleared for each frame.
    EXPECT_EQ(sub_.userRecordSeen, std::vector<char>(40, 0));
    // Begin band filled the record with 0x77, and draw band still sees that byte, so both steps
    // received the same record.
    EXPECT_EQ(static_cast<char*>(sub_.drawn.userDecompressRecord)[39], 0x77);
    ASSERT_EQ(ImageCodecBandDecompress(ci_, &params_), noErr);
    EXPECT_EQ(sub_.userRecordSeen, std::vector<char>(40, 0));
    EXPECT_EQ(done.count, 2);
    EXPECT_EQ(done.error, noErr);
    EXPECT_EQ(done.flags, codecCompletionSource | codecCompletionDest);
}

TEST_F(BaseImageDecompressorTest, ABaseAddressRewrittenInBeginBandIsDrawnTo) {
    sub_.rewrittenBase = elsewhere_ + 32;
    ASSERT_EQ(ImageCodecPreDecompress(ci_, &params_), noErr);
    ASSERT_EQ(ImageCodecBandDecompress(ci_, &params_), noErr);
    EXPECT_EQ(sub_.drawn.baseAddr, elsewhere_ + 32);
}

TEST_F(BaseImageDecompressorTest, TheSubCodecsDrawProcedureRunsThroughTheBaseWorkFunction) {
    sub_.offerWorkFunction = true;
    ASSERT_EQ(ImageCodecPreDecompress(ci_, &params_), noErr);
    ASSERT_EQ(ImageCodecBandDecompress(ci_, &params_), noErr);
    EXPECT_EQ(sub_.calls, (Calls{"preflight", "initialize", "begin band", "draw band (work function)", "end band"}));
    EXPECT_EQ(sub_.drawn.baseAddr, pixels_);
}

TEST_F(BaseImageDecompressorTest, SelectorsItDoesNotAnswerAreRefused) {
    EXPECT_EQ(CallComponentCanDo(ci_, kImageCodecFlushSelect), 0);
    // Flush is passed to the base, which does not answer it: can-do gives 0 and the call itself is
    // refused.
    EXPECT_EQ(CallComponent(ci_, kImageCodecFlushSelect), badComponentSelector);
}
