// The preference store of the card settings: one domain per program, read
// and written for any user on the current host. Writes stay in memory until
// RegistrySynchronize flushes the domain.
#pragma once

#include <cstdint>
#include <string>

// The domain the control panel shares with the suite's card settings.
constexpr const char* kTarnPreferencesDomain = "com.zeb.TarnPreferences";
// The running program's own domain; the domain used until a program chooses.
constexpr const char* kRegistryCurrentApplication = "";

// Chosen once at start-up (tests choose again after a new root): changes not
// yet synchronised in the previous domain are dropped.
void SetRegistryDomain(const std::string& domain);

void SetRegistryIntValue(const std::string& key, int32_t value);
// A missing key, or one that does not hold a 32-bit integer, is given the
// default, which is stored as SetRegistryIntValue would.
int32_t GetRegistryIntValue(const std::string& key, int32_t defaultValue);
void SetRegistryDoubleValue(const std::string& key, double value);
// The default when absent; never stores.
double GetRegistryDoubleValue(const std::string& key, double defaultValue);
// The text's bytes as they are; a null text stores nothing.
void SetRegistryStringValue(const std::string& key, const char* value);
// Copies the text and a terminating zero into the buffer; false, with the
// buffer untouched, when the key is absent or the text does not fit.
bool GetRegistryStringValue(const std::string& key, char* buffer, int32_t bufferSize);
bool RegistrySynchronize();
