// Curves and drawn texts for the graph views' tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "appkit/propertyvalue.h"
#include "appkit/recordinggraphicscontext.h"

inline appkit::PropertyArray points(std::initializer_list<appkit::Point> list) {
    appkit::PropertyArray out;
    for (appkit::Point p : list) out.emplace_back(p);
    return out;
}

// The strings drawn, in order.
inline std::vector<std::string> texts(const std::vector<appkit::recorded::DrawString>& strings) {
    std::vector<std::string> out;
    for (const auto& s : strings) out.push_back(s.text.string());
    return out;
}
