/*
 * Accepts only an http or https address made of visible characters. For such an address it starts
 * the desktop's opener with posix_spawnp and an argument vector, so the address reaches the opener
 * as a single argument and no shell parses it. A detached thread reaps the child.
 */
#include "TarnDataRateCalculator/webaddress.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <thread>

extern char** environ;

namespace {

// Only the text's character is lowered, so the prefix must be given in lower case.
bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

}  // namespace

bool isWebAddress(const std::string& address) {
    size_t schemeLength = 0;
    if (startsWithCaseless(address, "https://")) {
        schemeLength = 8;
    } else if (startsWithCaseless(address, "http://")) {
        schemeLength = 7;
    } else {
        return false;
    }
    // Rejects spaces, control bytes and DEL; bytes of 0x80 and above pass.
    const bool printable = std::all_of(address.begin(), address.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7F;
    });
    return printable && address.size() > schemeLength;
}

bool openWebAddress(const std::string& address) {
    if (!isWebAddress(address)) return false;
    std::string program = "xdg-open";
    std::string argument = address;
    // argv needs non-const char pointers, so local copies provide writable buffers that outlast
    // the spawn.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may wait for the browser; it is reaped whenever it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}
