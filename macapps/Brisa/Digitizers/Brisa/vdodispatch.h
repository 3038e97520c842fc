// The digitizer's component dispatcher: open and close make and delete the
// instance's object, every selector of the table calls the operation of the
// same name with the block's words, and every other selector goes to the
// object's PrivateDispatch. Operations fail by throwing; the dispatcher turns
// what they throw into the selector's result, and nothing thrown leaves it.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "Brisa/vdodigitizer.h"
#include "componentsupport/runtime/exceptions.h"
#include "quicktime/components/componentcall.h"

namespace QYX::VDO {

namespace detail {

using SelectorRoutine = ComponentResult (*)(Digitizer* digitizer, ComponentParameters* params);

template <auto Operation, typename F = decltype(Operation)>
struct SelectorCall;

// The block holds the last argument in word 0. An operation that returns
// nothing answers 0; CanDo and Version answer what they return.
template <auto Operation, typename R, typename... Args>
struct SelectorCall<Operation, R (Digitizer::*)(Args...)> {
    static ComponentResult Call(Digitizer* digitizer, ComponentParameters* params) {
        constexpr int count = static_cast<int>(sizeof...(Args));
        if (params->paramSize / 4 < count) return paramErr;
        return Invoke(digitizer, params, std::index_sequence_for<Args...>{});
    }

    template <size_t... I>
    static ComponentResult Invoke(Digitizer* digitizer, ComponentParameters* params, std::index_sequence<I...>) {
        constexpr int count = static_cast<int>(sizeof...(Args));
        if constexpr (std::is_void_v<R>) {
            (digitizer->*Operation)(ParamWord<Args>(params, count - 1 - static_cast<int>(I))...);
            return noErr;
        } else {
            return static_cast<ComponentResult>(
                (digitizer->*Operation)(ParamWord<Args>(params, count - 1 - static_cast<int>(I))...));
        }
    }
};

struct SelectorEntry {
    int16_t selector;
    SelectorRoutine routine;
};

template <auto Operation>
constexpr SelectorEntry On(int16_t selector) {
    return {selector, &SelectorCall<Operation>::Call};
}

inline constexpr SelectorEntry kSelectors[] = {
    On<&Digitizer::CanDo>(kComponentCanDoSelect),
    On<&Digitizer::Version>(kComponentVersionSelect),
    On<&Digitizer::GetMaxSourceRect>(kVDGetMaxSrcRectSelect),
    On<&Digitizer::GetActiveSourceRect>(kVDGetActiveSrcRectSelect),
    On<&Digitizer::SetDigitizerRect>(kVDSetDigitizerRectSelect),
    On<&Digitizer::GetDigitizerRect>(kVDGetDigitizerRectSelect),
    On<&Digitizer::GetVerticalBlankingRect>(kVDGetVBlankRectSelect),
    On<&Digitizer::SetBrightness>(kVDSetBrightnessSelect),
    On<&Digitizer::GetBrightness>(kVDGetBrightnessSelect),
    On<&Digitizer::SetHue>(kVDSetHueSelect),
    On<&Digitizer::SetSharpness>(kVDSetSharpnessSelect),
    On<&Digitizer::SetSaturation>(kVDSetSaturationSelect),
    On<&Digitizer::GetHue>(kVDGetHueSelect),
    On<&Digitizer::GetSharpness>(kVDGetSharpnessSelect),
    On<&Digitizer::GetSaturation>(kVDGetSaturationSelect),
    On<&Digitizer::GetDigitizerInfo>(kVDGetDigitizerInfoSelect),
    On<&Digitizer::GetCurrentFlags>(kVDGetCurrentFlagsSelect),
    On<&Digitizer::SetFieldPreference>(kVDSetFieldPreferenceSelect),
    On<&Digitizer::GetFieldPreference>(kVDGetFieldPreferenceSelect),
    On<&Digitizer::SetBlackLevel>(kVDSetBlackLevelValueSelect),
    On<&Digitizer::GetBlackLevel>(kVDGetBlackLevelValueSelect),
    On<&Digitizer::GetVideoDefaults>(kVDGetVideoDefaultsSelect),
    On<&Digitizer::GetNumberOfInputs>(kVDGetNumberOfInputsSelect),
    On<&Digitizer::GetInputFormat>(kVDGetInputFormatSelect),
    On<&Digitizer::SetInput>(kVDSetInputSelect),
    On<&Digitizer::GetInput>(kVDGetInputSelect),
    On<&Digitizer::SetInputStandard>(kVDSetInputStandardSelect),
    On<&Digitizer::SetCompression>(kVDSetCompressionSelect),
    On<&Digitizer::CompressOneFrameAsync>(kVDCompressOneFrameAsyncSelect),
    On<&Digitizer::CompressDone>(kVDCompressDoneSelect),
    On<&Digitizer::ReleaseCompressBuffer>(kVDReleaseCompressBufferSelect),
    On<&Digitizer::GetImageDescription>(kVDGetImageDescriptionSelect),
    On<&Digitizer::SetCompressionOnOff>(kVDSetCompressionOnOffSelect),
    On<&Digitizer::GetCompressionTypes>(kVDGetCompressionTypesSelect),
    On<&Digitizer::SetTimeBase>(kVDSetTimeBaseSelect),
    On<&Digitizer::SetFrameRate>(kVDSetFrameRateSelect),
    On<&Digitizer::GetDataRate>(kVDGetDataRateSelect),
    On<&Digitizer::GetSoundInputDriver>(kVDGetSoundInputDriverSelect),
    On<&Digitizer::GetPreferredTimeScale>(kVDGetPreferredTimeScaleSelect),
    On<&Digitizer::GetTimeCode>(kVDGetTimeCodeSelect),
    On<&Digitizer::GetSoundInputSource>(kVDGetSoundInputSourceSelect),
    On<&Digitizer::GetCompressionTime>(kVDGetCompressionTimeSelect),
    On<&Digitizer::GetInputName>(kVDGetInputNameSelect),
    On<&Digitizer::GetDeviceNameAndFlags>(kVDGetDeviceNameAndFlagsSelect),
    On<&Digitizer::CaptureStateChanging>(kVDCaptureStateChangingSelect),
    On<&Digitizer::GetUniqueIDs>(kVDGetUniqueIDsSelect),
    On<&Digitizer::SelectUniqueIDs>(kVDSelectUniqueIDsSelect),
};

inline SelectorRoutine FindSelector(int16_t selector) {
    const auto it = std::find_if(std::begin(kSelectors), std::end(kSelectors),
                                 [selector](const SelectorEntry& e) { return e.selector == selector; });
    return it == std::end(kSelectors) ? nullptr : it->routine;
}

}  // namespace detail

// Called inside a catch block: the selector's result for what was thrown. A
// thrown long (a driver code) answers its 32-bit value; the component
// exceptions answer as ResultForCurrentException says.
inline ComponentResult ResultForThrown() noexcept {
    try {
        throw;
    } catch (const long& code) {
        return static_cast<ComponentResult>(code);
    } catch (...) {
        return QYX::LWE::ResultForCurrentException();
    }
}

// T is the digitizer class, constructed from its component instance.
template <class T>
ComponentResult Dispatch(ComponentParameters* params, T* storage) {
    try {
        if (params->what == kComponentCloseSelect) {
            delete storage;
            return noErr;
        }
        if (params->what == kComponentOpenSelect) {
            const auto self = ParamWord<ComponentInstance>(params, 0);
            auto made = std::make_unique<T>(self);
            SetComponentInstanceStorage(self, made.release());
            return noErr;
        }
        if (!storage) return -1;
        if (const detail::SelectorRoutine routine = detail::FindSelector(params->what))
            return routine(storage, params);
        return storage->PrivateDispatch(params);
    } catch (...) {
        return ResultForThrown();
    }
}

}  // namespace QYX::VDO
