/*
 * Client-side calls for the video output component's private selectors. The echo port, timecode
 * and frame-time calls go through CallComponent, which lays the arguments out last-first, as
 * platform calls do. The two keyer calls go through CallFirstFirst, which builds the parameter
 * block by hand with the first argument in word 0. Each wrapper returns the component's result
 * unchanged.
 */
#include "videoout/videooutclient.h"

#include "quicktime/components/componentcall.h"

namespace {

// A block with the arguments first-first: the first in word 0.
template <typename... Args>
ComponentResult CallFirstFirst(ComponentInstance ci, int16_t what, Args... args) {
    constexpr int count = static_cast<int>(sizeof...(Args));
    ComponentParameters block;
    // paramSize counts bytes, four for each argument: the keyer calls pass three arguments, which
    // gives 12.
    block.paramSize = static_cast<uint8_t>(4 * count);
    block.what = what;
    // Each argument becomes one parameter word, kept in call order.
    const uintptr_t words[] = {ToParamWord(args)...};
    for (int i = 0; i < count; ++i) block.params[i] = words[i];
    // The instance goes in the word after the last argument, which is params[3] for three
    // arguments.
    block.params[count] = reinterpret_cast<uintptr_t>(ci);
    return CallComponentDispatch(&block);
}

}  // namespace

ComponentResult VideoOutGetEchoPortParams(ComponentInstance ci, QYX::VO::EchoPortParams* params) {
    return CallComponent(ci, QYX::VO::kVideoOutGetEchoPortParamsSelect, params);
}

ComponentResult VideoOutSetTimeCode(ComponentInstance ci, TimeCodeDef* definition, TimeCodeRecord* record) {
    return CallComponent(ci, QYX::VO::kVideoOutSetTimeCodeSelect, definition, record);
}

ComponentResult VideoOutSetDownstreamKeyerMode(ComponentInstance ci, int first, int32_t second, int third) {
    return CallFirstFirst(ci, QYX::VO::kVideoOutSetDownstreamKeyerModeSelect, first, second, third);
}

ComponentResult VideoOutGetDownstreamKeyerMode(ComponentInstance ci, int* first, int32_t* second, int* third) {
    return CallFirstFirst(ci, QYX::VO::kVideoOutGetDownstreamKeyerModeSelect, first, second, third);
}

ComponentResult VideoOutGetCurrentFrameTime(ComponentInstance ci, uint32_t* frameTime, uint32_t* timeScale,
                                            uint32_t* microseconds, uint32_t* immediate) {
    return CallComponent(ci, QYX::VO::kVideoOutGetCurrentFrameTimeSelect, frameTime, timeScale, microseconds,
                         immediate);
}
