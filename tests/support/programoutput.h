// Runs a command line through the shell and answers what it wrote on its
// standard output: how tests run a second program on the same simulated card.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

inline std::string ProgramOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    std::array<char, 256> line{};
    while (pipe && fgets(line.data(), line.size(), pipe.get())) output += line.data();
    return output;
}
