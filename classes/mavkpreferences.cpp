/*
 * Keeps integer, double and string settings in one preference domain shared by the whole process,
 * scoped to any user on the current host. SetRegistryDomain chooses the domain and drops the
 * cached one; Domain creates it under the mutex on next use. Callers receive a shared_ptr, so a
 * domain they still hold stays alive while another thread switches domains.
 */
#include "classes/mavkpreferences.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "foundation/preferences.h"

namespace {

constexpr fnd::PreferenceScope kScope{fnd::PreferenceUser::Any, fnd::PreferenceHost::Current};

struct RegistryState {
    std::mutex mutex;
    std::string chosen = kRegistryCurrentApplication;
    std::shared_ptr<fnd::PreferenceDomain> domain;
};

RegistryState& State() {
    static RegistryState state;
    return state;
}

// The chosen domain, made on first use so that the current application's
// identifier is the one the program set at start-up.
std::shared_ptr<fnd::PreferenceDomain> Domain() {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.domain) {
        const std::string name =
            state.chosen.empty() ? fnd::currentApplicationIdentifier() : state.chosen;
        state.domain = std::make_shared<fnd::PreferenceDomain>(name);
    }
    return state.domain;
}

}  // namespace

void SetRegistryDomain(const std::string& domain) {
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    state.chosen = domain;
    // Dropping the cached domain makes the next Domain call create the new one.
    state.domain.reset();
}

void SetRegistryIntValue(const std::string& key, int32_t value) {
    Domain()->setValue(key, int64_t{value}, kScope);
}

int32_t GetRegistryIntValue(const std::string& key, int32_t defaultValue) {
    const auto domain = Domain();
    if (const auto found = domain->appValue(key)) {
        const auto value = plist::integerValue(*found);
        if (value && *value >= std::numeric_limits<int32_t>::min() &&
            *value <= std::numeric_limits<int32_t>::max()) {
            return static_cast<int32_t>(*value);
        }
    }
    // A missing value, a value that is not an integer, or one outside int32 is replaced by the
    // default and stored. For example, a stored 3000000000 is above 2147483647, so the default is
    // written back and returned.
    domain->setValue(key, int64_t{defaultValue}, kScope);
    return defaultValue;
}

void SetRegistryDoubleValue(const std::string& key, double value) { Domain()->setValue(key, value, kScope); }

double GetRegistryDoubleValue(const std::string& key, double defaultValue) {
    // Unlike the integer getter, this one never stores the default.
    return Domain()->doubleValue(key, kScope).value_or(defaultValue);
}

void SetRegistryStringValue(const std::string& key, const char* value) {
    if (value == nullptr) return;
    Domain()->setValue(key, std::string(value), kScope);
}

bool GetRegistryStringValue(const std::string& key, char* buffer, int32_t bufferSize) {
    const auto found = Domain()->appValue(key);
    if (!found) return false;
    const auto* text = std::get_if<std::string>(&*found);
    if (text == nullptr || buffer == nullptr || bufferSize <= 0 ||
        text->size() >= static_cast<size_t>(bufferSize)) {
        return false;
    }
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return true;
}

bool RegistrySynchronize() { return Domain()->synchronize(kScope); }
