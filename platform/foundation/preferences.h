// Preference domains as the old platform keeps them: one dictionary per
// domain and scope (any or current user, any or current host), cached in
// memory and written only by synchronize(), which merges with the file on
// disk under a lock, so two writers of one domain keep each other's keys.
// A domain object may be used from several threads.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/plist.h"

namespace fnd {

enum class PreferenceUser { Any, Current };
enum class PreferenceHost { Any, Current };

struct PreferenceScope {
    PreferenceUser user;
    PreferenceHost host;
    friend bool operator==(const PreferenceScope&, const PreferenceScope&) = default;
};

class PreferenceDomain {
public:
    // The name is a file name (for example "com.zeb.TarnPreferences"); a name
    // with a "/" or that is empty, "." or ".." is refused by every operation.
    explicit PreferenceDomain(std::string name);

    const std::string& name() const { return name_; }

    // The value in one scope, as cached (loaded from disk on first use).
    std::optional<plist::Value> value(const std::string& key, PreferenceScope scope);
    // The first value found searching current user/current host, current
    // user/any host, any user/current host, any user/any host.
    std::optional<plist::Value> appValue(const std::string& key);

    // Typed reads answer nullopt when the key is missing or not of that type
    // (an integer for integerValue, any number for doubleValue).
    std::optional<int64_t> integerValue(const std::string& key, PreferenceScope scope);
    std::optional<double> doubleValue(const std::string& key, PreferenceScope scope);
    std::optional<std::string> stringValue(const std::string& key, PreferenceScope scope);

    void setValue(const std::string& key, plist::Value value, PreferenceScope scope);
    void removeValue(const std::string& key, PreferenceScope scope);

    // Merges this object's changes into the scope's file and reloads the
    // cache from the result. False when the file could not be written; a
    // corrupt file is set aside first (renamed, never overwritten).
    bool synchronize(PreferenceScope scope);

    // Where a scope of a domain lives, as a host path under the root; nullopt
    // for a refused name.
    static std::optional<std::string> filePath(const std::string& name, PreferenceScope scope);

private:
    struct Scoped {
        bool loaded = false;
        plist::Dict values;                                   // what was read, plus changes
        std::map<std::string, std::optional<plist::Value>, std::less<>> changes;  // nullopt: removed
    };
    Scoped& loadedScope(PreferenceScope scope);

    std::string name_;
    std::mutex mutex_;
    std::array<Scoped, 4> scopes_;
};

// The running program's identifier, the domain of its user defaults and the
// old platform's "current application". Defaults to the program's file name.
std::string currentApplicationIdentifier();
void setCurrentApplicationIdentifier(const std::string& identifier);

}  // namespace fnd
