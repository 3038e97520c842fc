// The settings model's boundary with the card: the driver layer throws its
// result codes as long, and nothing thrown may leave the model, so a call
// that throws counts as a call that failed.
#pragma once

#include <utility>

template <typename Call>
bool CardCall(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (long) {
        return false;
    }
}
