// User defaults: the program's own preference domain (current user, any
// host) over a table of registered defaults that is never written. Safe to
// use from several threads, as the old platform's were.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/plist.h"
#include "foundation/preferences.h"

namespace fnd {

class UserDefaults {
public:
    // The defaults of currentApplicationIdentifier().
    static UserDefaults& standard();

    explicit UserDefaults(const std::string& domain);

    // Added to (and replacing keys of) the registered defaults.
    void registerDefaults(const plist::Dict& defaults);

    // The stored value, else the registered one.
    std::optional<plist::Value> objectForKey(const std::string& key);
    // 0, false, 0.0, nullopt or an empty array when missing or of another
    // type; numbers convert between each other and to bool as on the old platform.
    int64_t integerForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    plist::Array arrayForKey(const std::string& key);

    void setInteger(const std::string& key, int64_t value);
    void setBool(const std::string& key, bool value);
    void setDouble(const std::string& key, double value);
    void setObject(const std::string& key, plist::Value value);
    void removeObject(const std::string& key);

    // Writes the changes out (merging with other writers) and reads theirs in.
    bool synchronize();

    // Forgets the cache and registrations, for a new root or identifier (tests).
    static void resetStandard();

private:
    std::mutex mutex_;
    std::unique_ptr<PreferenceDomain> domain_;
    plist::Dict registered_;
};

}  // namespace fnd
