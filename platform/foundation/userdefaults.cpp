/*
 * Reads look first in the domain for the current user and any host, then in the registered table,
 * all under one mutex. The typed getters convert whatever plist value they find, and every setter
 * goes through setObject. resetStandard replaces the shared instance's domain and registrations in
 * place, so references already taken from standard() stay usable.
 */
#include "foundation/userdefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace fnd {
namespace {

constexpr PreferenceScope kDefaultsScope{PreferenceUser::Current, PreferenceHost::Any};

// A double from a file becomes an integer only once it is in range.
int64_t truncated(double value) {
    // NaN fails value == value. NaN and values out of range are clamped before the cast, since
    // casting an out-of-range double to an integer is undefined.
    if (!(value == value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

// The leading integer of a text ("12abc" -> 12), 0 when there is none.
int64_t leadingInteger(const std::string& text) {
    // strtoll sets errno only on overflow, so it is cleared first. ERANGE then clamps by sign:
    // "-99999999999999999999" gives INT64_MIN.
    errno = 0;
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? (n < 0 ? INT64_MIN : INT64_MAX) : n;
}

double leadingDouble(const std::string& text) {
    const double d = std::strtod(text.c_str(), nullptr);
    // A text such as "nan" parses to NaN, which becomes 0.
    return d == d ? d : 0.0;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    // Built on first call from the identifier current then; afterwards only resetStandard replaces
    // its domain.
    static UserDefaults defaults(currentApplicationIdentifier());
    return defaults;
}

void UserDefaults::resetStandard() {
    UserDefaults& defaults = standard();
    std::lock_guard lock(defaults.mutex_);
    defaults.domain_ = std::make_unique<PreferenceDomain>(currentApplicationIdentifier());
    defaults.registered_.clear();
}

UserDefaults::UserDefaults(const std::string& domain) : domain_(std::make_unique<PreferenceDomain>(domain)) {}

void UserDefaults::registerDefaults(const plist::Dict& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

std::optional<plist::Value> UserDefaults::objectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // A stored value wins even when its type differs from the registered one, so a typed getter
    // then answers its zero value rather than fall back.
    if (auto stored = domain_->value(key, kDefaultsScope)) return stored;
    const auto found = registered_.find(key);
    if (found == registered_.end()) return std::nullopt;
    return found->second;
}

int64_t UserDefaults::integerForKey(const std::string& key) {
    const auto value = objectForKey(key);
    if (!value) return 0;
    if (const auto* n = std::get_if<int64_t>(&*value)) return *n;
    // Doubles truncate toward zero: 2.9 gives 2, -2.9 gives -2.
    if (const auto* d = std::get_if<double>(&*value)) return truncated(*d);
    if (const auto* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&*value)) return leadingInteger(*s);
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) {
    const auto value = objectForKey(key);
    if (!value) return false;
    if (const auto* b = std::get_if<bool>(&*value)) return *b;
    if (const auto* n = std::get_if<int64_t>(&*value)) return *n != 0;
    if (const auto* d = std::get_if<double>(&*value)) return *d != 0;
    if (const auto* s = std::get_if<std::string>(&*value)) {
        // "yes", "TRUE" and "7 apples" are true; "no", "false" and "0" are false.
        return ::strcasecmp(s->c_str(), "YES") == 0 || ::strcasecmp(s->c_str(), "true") == 0 ||
               leadingInteger(*s) != 0;
    }
    return false;
}

double UserDefaults::doubleForKey(const std::string& key) {
    const auto value = objectForKey(key);
    if (!value) return 0;
    // Numeric types come through plist::numberValue first; bool and text are tried only when it
    // answers nothing.
    if (const auto number = plist::numberValue(*value)) return *number;
    if (const auto* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&*value)) return leadingDouble(*s);
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (auto* s = value ? std::get_if<std::string>(&*value) : nullptr) return std::move(*s);
    return std::nullopt;
}

plist::Array UserDefaults::arrayForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (auto* a = value ? std::get_if<plist::Array>(&*value) : nullptr) return std::move(*a);
    return {};
}

void UserDefaults::setInteger(const std::string& key, int64_t value) { setObject(key, value); }
void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, value); }
void UserDefaults::setDouble(const std::string& key, double value) { setObject(key, value); }

void UserDefaults::setObject(const std::string& key, plist::Value value) {
    std::lock_guard lock(mutex_);
    domain_->setValue(key, std::move(value), kDefaultsScope);
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    domain_->removeValue(key, kDefaultsScope);
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // The domain's answer is passed through, and the mutex stays held throughout, so other
    // threads' reads and writes wait for it.
    return domain_->synchronize(kDefaultsScope);
}

}  // namespace fnd
