/*
 * Builds a fixed table of up to fifteen masked register writes that connect frame buffers,
 * converters, the lookup tables and the SDI ports. The table methods append entries in call order
 * and refuse once fifteen are held. The two builders pick a constant list of steps by format
 * group, channel, lookup-table and dual-link flags. They append each step's field with its source
 * code through addWithValue. Each list runs in data-flow order from the frame buffer or input
 * outward, and callers clear the table before building, because the builders only append.
 */
#include "classes/vorn2routing.h"

#include <initializer_list>
#include <span>

// Zeroes every slot as well as the count, so a slot read past the count after a clear yields an
// all-zero entry rather than an earlier write.
void CVorn2Routing::clear() {
    entryCount = 0;
    for (auto& entry : entries) entry = {};
}

// The count doubles as the next free slot: with capacity 15, the sixteenth call returns false and
// slots 0 to 14 keep their entries.
bool CVorn2Routing::add(const Vorn2RoutingEntry& entry) {
    if (entryCount >= kVorn2RoutingTableCapacity) return false;
    entries[entryCount++] = entry;
    return true;
}

// Works on a copy, so the shared inline field constants keep their zero value and can be reused by
// every step; the value is stored unshifted, and the result is add's answer.
bool CVorn2Routing::addWithValue(const Vorn2RoutingEntry& entry, uint32_t value) {
    Vorn2RoutingEntry withValue = entry;
    withValue.value = value;
    return add(withValue);
}

// Bounds only against capacity, not entryCount: index 20 reads slot 0, while index 10 in a
// three-entry table reads whatever slot 10 holds, which is all zero after clear.
Vorn2RoutingEntry CVorn2Routing::getRoutingEntry(uint32_t index) const {
    return entries[index < kVorn2RoutingTableCapacity ? index : 0];
}

namespace {

// One append: a field and the value it is given (for the crosspoint fields,
// a source code).
struct RoutingStep {
    // Points at one of the header's field constants, whose register, mask and shift are copied
    // into the appended entry.
    const Vorn2RoutingEntry* field;
    uint32_t value;
};

using Steps = std::span<const RoutingStep>;

// Groups that share a route; RGBWithAlpha differs from RGB only by the optional key output on
// playout and the key source on capture.
enum class FormatGroup { YCbCr, RGBWithAlpha, RGB, Compressed, QuarterResolution };

// Any format without a case here, including one added to the enumeration later, is routed as
// YCbCr.
FormatGroup GroupOf(MAVKFrameBufferFormat format) {
    switch (format) {
    case MAVK_FBF_ARGB: case MAVK_FBF_RGBA: case MAVK_FBF_ABGR:
        return FormatGroup::RGBWithAlpha;
    case MAVK_FBF_10BIT_RGB: case MAVK_FBF_10BIT_DPX: case MAVK_FBF_24BIT_RGB:
    case MAVK_FBF_24BIT_BGR: case MAVK_FBF_10BIT_DPX_LITTLEENDIAN:
        return FormatGroup::RGB;
    case MAVK_FBF_8BIT_DVCPRO: case MAVK_FBF_8BIT_HDV:
        return FormatGroup::Compressed;
    case MAVK_FBF_8BIT_QREZ:
        return FormatGroup::QuarterResolution;
    default:
        return FormatGroup::YCbCr;
    }
}

// Appends every step, even after the table is full, and answers the last result.
bool Append(CVorn2Routing& table, Steps steps, bool result) {
    // With an empty span the seed comes back unchanged; the builders chain calls by passing the
    // previous answer as the seed.
    for (const auto& step : steps) result = table.addWithValue(*step.field, step.value);
    return result;
}

// The span views the initializer list's backing array, which lives until the end of the full
// expression holding the call, long enough for the nested Append.
bool Append(CVorn2Routing& table, std::initializer_list<RoutingStep> steps, bool result) {
    return Append(table, Steps(steps.begin(), steps.size()), result);
}

// Channel 1 playout, by format group and by lookup table and dual link.
struct Channel1OutputRoutes {
    // Each member is one complete path from frame buffer 1 to SDI output 1, or to both outputs for
    // dual link; the builder picks exactly one.
    Steps plain;
    Steps withLUT;
    Steps dualLink;
    Steps dualLinkWithLUT;
};

// YCbCr needs no conversion: one write points SDI output 1 at frame buffer 1.
constexpr RoutingStep kYCbCrOut[] = {{&SDIOut1InputSelectEntry, MAVK_XptFrameBuffer1YUV}};
// The lookup table works on RGB, so CSC1 converts to RGB, LUT1 maps it and CSC2 converts back to
// YUV for SDI output 1.
constexpr RoutingStep kYCbCrOutLUT[] = {
    {&CSC1VidInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&XptLUTInputSelectEntry, MAVK_XptCSC1VidRGB},
    {&CSC2VidInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptCSC2VidYUV},
};
// Dual link carries the lookup table's RGB through the dual-link output module instead of CSC2,
// and both SDI outputs take that module's output.
constexpr RoutingStep kYCbCrOutLUTDual[] = {
    {&CSC1VidInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&XptLUTInputSelectEntry, MAVK_XptCSC1VidRGB},
    {&DuallinkOutInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptDuallinkOut},
    {&SDIOut2InputSelectEntry, MAVK_XptDuallinkOut},
};
// Single-link SDI carries YUV, so RGB frames pass through CSC1 first.
constexpr RoutingStep kRGBOut[] = {
    {&CSC1VidInputSelectEntry, MAVK_XptFrameBuffer1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptCSC1VidYUV},
};
// Here the lookup table comes before CSC1, because the frame buffer already gives RGB.
constexpr RoutingStep kRGBOutLUT[] = {
    {&XptLUTInputSelectEntry, MAVK_XptFrameBuffer1RGB},
    {&CSC1VidInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptCSC1VidYUV},
};
// Dual link carries RGB as is, so no converter is needed.
constexpr RoutingStep kRGBOutDual[] = {
    {&DuallinkOutInputSelectEntry, MAVK_XptFrameBuffer1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptDuallinkOut},
    {&SDIOut2InputSelectEntry, MAVK_XptDuallinkOut},
};
constexpr RoutingStep kRGBOutLUTDual[] = {
    {&XptLUTInputSelectEntry, MAVK_XptFrameBuffer1RGB},
    {&DuallinkOutInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptDuallinkOut},
    {&SDIOut2InputSelectEntry, MAVK_XptDuallinkOut},
};
// The compression module is fed from frame buffer 1's YUV output and drives SDI output 1.
constexpr RoutingStep kCompressedOut[] = {
    {&CompressionModInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&SDIOut1InputSelectEntry, MAVK_XptCompressionModule},
};
constexpr RoutingStep kCompressedOutLUT[] = {
    {&CompressionModInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&CSC1VidInputSelectEntry, MAVK_XptCompressionModule},
    {&XptLUTInputSelectEntry, MAVK_XptCSC1VidRGB},
    {&CSC2VidInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptCSC2VidYUV},
};
// Compressed playout combines the compression module with the YCbCr lookup-table path, ending at
// the dual-link module.
constexpr RoutingStep kCompressedOutLUTDual[] = {
    {&CompressionModInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&CSC1VidInputSelectEntry, MAVK_XptCompressionModule},
    {&XptLUTInputSelectEntry, MAVK_XptCSC1VidRGB},
    {&DuallinkOutInputSelectEntry, MAVK_XptLUT1RGB},
    {&SDIOut1InputSelectEntry, MAVK_XptDuallinkOut},
    {&SDIOut2InputSelectEntry, MAVK_XptDuallinkOut},
};

// Without the lookup table, YCbCr and compressed frames leave as single link.
constexpr Channel1OutputRoutes kYCbCrRoutes{kYCbCrOut, kYCbCrOutLUT, kYCbCrOut, kYCbCrOutLUTDual};
// Only RGB has a separate dual-link list without the lookup table.
constexpr Channel1OutputRoutes kRGBRoutes{kRGBOut, kRGBOutLUT, kRGBOutDual, kRGBOutLUTDual};
constexpr Channel1OutputRoutes kCompressedRoutes{kCompressedOut, kCompressedOutLUT, kCompressedOut,
                                                 kCompressedOutLUTDual};

// Channel 2 playout, by format group and lookup table.
struct Channel2OutputRoutes {
    // Channel 2 has no dual-link variants; its lists name SDI output 2 and, with the lookup table,
    // LUT2.
    Steps plain;
    Steps withLUT;
};

constexpr RoutingStep kYCbCrOut2[] = {{&SDIOut2InputSelectEntry, MAVK_XptFrameBuffer2YUV}};
constexpr RoutingStep kRGBOut2[] = {
    {&CSC2VidInputSelectEntry, MAVK_XptFrameBuffer2RGB},
    {&SDIOut2InputSelectEntry, MAVK_XptCSC2VidRGB},
};
constexpr RoutingStep kRGBOut2LUT[] = {
    {&XptLUT2InputSelectEntry, MAVK_XptFrameBuffer2RGB},
    {&CSC2VidInputSelectEntry, MAVK_XptLUT2RGB},
    {&SDIOut2InputSelectEntry, MAVK_XptCSC2VidYUV},
};
constexpr RoutingStep kCompressedOut2[] = {
    {&CompressionModInputSelectEntry, MAVK_XptFrameBuffer1YUV},
    {&SDIOut2InputSelectEntry, MAVK_XptFrameBuffer2YUV},
};

// YCbCr and compressed playout on channel 2 hold the same list in both members, so useLUT changes
// nothing for them.
constexpr Channel2OutputRoutes kYCbCrRoutes2{kYCbCrOut2, kYCbCrOut2};
constexpr Channel2OutputRoutes kRGBRoutes2{kRGBOut2, kRGBOut2LUT};
constexpr Channel2OutputRoutes kCompressedRoutes2{kCompressedOut2, kCompressedOut2};

}  // namespace

// Example: channel 1, MAVK_FBF_ARGB, no lookup table, single link, keyOut set appends CSC1 then
// SDI output 1 from CSC1's YUV, then a third write for SDI output 1, answering whether that third
// add fit.
bool BuildRoutingTableForOutput(CVorn2Routing& table, MAVKChannel channel,
                                MAVKFrameBufferFormat format, bool /*unused*/, bool useLUT,
                                bool dualLink, bool keyOut) {
    const FormatGroup group = GroupOf(format);
    // Quarter-resolution frames have no route, so nothing is appended.
    if (group == FormatGroup::QuarterResolution) return false;
    const bool rgb = group == FormatGroup::RGB || group == FormatGroup::RGBWithAlpha;

    // Any channel other than 1 takes this branch, where dualLink and keyOut have no effect.
    if (channel != MAVK_CHANNEL1) {
        const auto& routes = rgb ? kRGBRoutes2
                             : group == FormatGroup::Compressed ? kCompressedRoutes2
                                                                : kYCbCrRoutes2;
        return Append(table, useLUT ? routes.withLUT : routes.plain, false);
    }

    // Compressed is tested only after rgb, so every RGB format, with or without alpha, takes
    // kRGBRoutes.
    const auto& routes = rgb ? kRGBRoutes
                         : group == FormatGroup::Compressed ? kCompressedRoutes
                                                            : kYCbCrRoutes;
    const Steps steps = dualLink ? (useLUT ? routes.dualLinkWithLUT : routes.dualLink)
                                 : (useLUT ? routes.withLUT : routes.plain);
    bool result = Append(table, steps, false);
    // Appended last, so the key source is what SDI output 1 ends up carrying.
    if (group == FormatGroup::RGBWithAlpha && !dualLink && keyOut)
        result = Append(table, {{&SDIOut1InputSelectEntry, MAVK_XptCSC1KeyYUV}}, result);
    return result;
}

// Loop-through writes come first, then the path into the frame buffer. keyFromInput2 matters only
// for channel 1 with alpha, and dualLink only for channel 1 RGB without alpha and for
// loop-through. For channel 2, both RGB groups leave the switch and share the CSC2 path at the
// end.
bool BuildRoutingTableForInput(CVorn2Routing& table, MAVKChannel channel,
                               MAVKFrameBufferFormat format, bool keyFromInput2, bool /*unused*/,
                               bool dualLink, bool loopThrough) {
    const FormatGroup group = GroupOf(format);
    if (group == FormatGroup::QuarterResolution) return false;
    const bool channel1 = channel == MAVK_CHANNEL1;

    bool result = false;
    // With dual link both inputs loop to both outputs whatever the channel; otherwise only the
    // selected channel's input and output are connected.
    if (loopThrough) {
        if (dualLink)
            result = Append(table, {{&SDIOut1InputSelectEntry, MAVK_XptSDIIn1},
                                    {&SDIOut2InputSelectEntry, MAVK_XptSDIIn2}}, result);
        else if (!channel1)
            result = Append(table, {{&SDIOut2InputSelectEntry, MAVK_XptSDIIn2}}, result);
        else
            result = Append(table, {{&SDIOut1InputSelectEntry, MAVK_XptSDIIn1}}, result);
    }

    switch (group) {
    case FormatGroup::YCbCr:
        return channel1 ? Append(table, {{&FrameBuffer1InputSelectEntry, MAVK_XptSDIIn1}}, result)
                        : Append(table, {{&FrameBuffer2InputSelectEntry, MAVK_XptSDIIn2}}, result);
    case FormatGroup::RGBWithAlpha:
        if (!channel1) break;
        result = Append(table, {{&CSC1VidInputSelectEntry, MAVK_XptSDIIn1}}, result);
        // The key-source bit is one bit wide and is written in both branches, so the table always
        // sets it one way or the other for channel 1 alpha capture.
        if (keyFromInput2)
            result = Append(table, {{&CSC1KeyInputSelectEntry, MAVK_XptSDIIn2},
                                    {&CSC1KeyFromInput2SelectEntry, 1}}, result);
        else
            result = Append(table, {{&CSC1KeyFromInput2SelectEntry, 0}}, result);
        return Append(table, {{&FrameBuffer1InputSelectEntry, MAVK_XptCSC1VidRGB}}, result);
    case FormatGroup::RGB:
        if (!channel1) break;
        // Dual-link input already gives RGB, so frame buffer 1 takes it without CSC1.
        if (dualLink)
            return Append(table, {{&FrameBuffer1InputSelectEntry, MAVK_XptDuallinkInRGB}}, result);
        return Append(table, {{&CSC1VidInputSelectEntry, MAVK_XptSDIIn1},
                              {&FrameBuffer1InputSelectEntry, MAVK_XptCSC1VidRGB}}, result);
    case FormatGroup::Compressed:
        return channel1 ? Append(table, {{&CompressionModInputSelectEntry, MAVK_XptSDIIn1},
                                         {&FrameBuffer1InputSelectEntry, MAVK_XptCompressionModule}},
                                 result)
                        : Append(table, {{&CompressionModInputSelectEntry, MAVK_XptSDIIn2},
                                         {&FrameBuffer2InputSelectEntry, MAVK_XptCompressionModule}},
                                 result);
    // Not reached, because of the early return; listed so the switch names every enumerator.
    case FormatGroup::QuarterResolution:
        return false;
    }
    // RGB frames of either kind into channel 2 pass through its colour-space converter.
    return Append(table, {{&CSC2VidInputSelectEntry, MAVK_XptSDIIn2},
                          {&FrameBuffer2InputSelectEntry, MAVK_XptCSC2VidRGB}}, result);
}
