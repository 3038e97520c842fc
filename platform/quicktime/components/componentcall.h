// Building and reading component parameter blocks. Every argument widens to
// one pointer-sized word (signed values sign-extended) and narrows back to
// its declared type when read, so pointers survive the trip whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "quicktime/components/components.h"

template <typename T>
uintptr_t ToParamWord(T value) {
    if constexpr (std::is_null_pointer_v<T>) {
        return 0;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(value);
    } else if constexpr (std::is_enum_v<T>) {
        return ToParamWord(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
        return static_cast<uintptr_t>(static_cast<intptr_t>(value));
    } else {
        return static_cast<uintptr_t>(value);
    }
}

// Word `index` of the block as a T.
template <typename T>
T ParamWord(const ComponentParameters* params, int index) {
    const uintptr_t word = params->params[index];
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(word);
    } else if constexpr (std::is_same_v<T, bool>) {
        return word != 0;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(word));
    } else {
        return static_cast<T>(word);
    }
}

// Calls `what` on the instance with the platform's layout: the last argument
// in word 0, the first in the highest word, the instance after them.
template <typename... Args>
ComponentResult CallComponent(ComponentInstance ci, int16_t what, Args... args) {
    constexpr int count = static_cast<int>(sizeof...(Args));
    static_assert(count <= kMaxComponentParamWords, "too many parameters for one block");
    ComponentParameters block;
    block.paramSize = static_cast<uint8_t>(4 * count);
    block.what = what;
    const uintptr_t words[] = {ToParamWord(args)..., 0};
    for (int i = 0; i < count; ++i) block.params[count - 1 - i] = words[i];
    block.params[count] = reinterpret_cast<uintptr_t>(ci);
    return CallComponentDispatch(&block);
}

namespace quicktime::detail {

template <auto Routine, typename F = decltype(Routine)>
struct ComponentFunctionAdapter;

template <auto Routine, typename R, typename Storage, typename... Args>
struct ComponentFunctionAdapter<Routine, R (*)(Storage, Args...)> {
    static ComponentResult Call(void* storage, ComponentParameters* params) {
        constexpr int count = static_cast<int>(sizeof...(Args));
        if (params->paramSize / 4 < count) return paramErr;
        return Invoke(storage, params, std::index_sequence_for<Args...>{});
    }

    template <size_t... I>
    static ComponentResult Invoke(void* storage, [[maybe_unused]] ComponentParameters* params,
                                  std::index_sequence<I...>) {
        constexpr int count = static_cast<int>(sizeof...(Args));
        return static_cast<ComponentResult>(
            Routine(static_cast<Storage>(storage), ParamWord<Args>(params, count - 1 - static_cast<int>(I))...));
    }
};

}  // namespace quicktime::detail

// Turns a typed routine, ComponentResult Routine(Globals* storage, A1, A2, ...),
// into a dispatch-table entry that reads its arguments from the block in the
// platform's layout. A block with fewer words than the routine takes answers
// paramErr.
template <auto Routine>
ComponentResult ComponentFunction(void* storage, ComponentParameters* params) {
    return quicktime::detail::ComponentFunctionAdapter<Routine>::Call(storage, params);
}
