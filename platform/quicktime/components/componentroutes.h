// A component's dispatch table as data: selector -> routine. The entry point
// looks the call's selector up and runs its routine with the instance's
// storage; a selector without a routine is refused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "quicktime/components/components.h"

struct ComponentRoute {
    int16_t selector;
    ComponentFunctionUPP routine;
};

template <size_t N>
const ComponentRoute* FindComponentRoute(const ComponentRoute (&routes)[N], int16_t selector) {
    const auto it = std::find_if(std::begin(routes), std::end(routes),
                                 [&](const ComponentRoute& r) { return r.selector == selector; });
    return it == std::end(routes) ? nullptr : it;
}

template <size_t N>
ComponentResult DispatchComponentRoute(const ComponentRoute (&routes)[N], ComponentParameters* params,
                                       void* storage) {
    const ComponentRoute* route = FindComponentRoute(routes, params->what);
    return route ? CallComponentFunctionWithStorage(storage, params, route->routine) : badComponentSelector;
}
