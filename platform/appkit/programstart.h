// How a program starts: its command line read before anything else, so that
// --help answers without a display, and the application created only once a
// display can be had.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace appkit {

// One environment variable a program reads, as its usage lists it.
struct EnvironmentVariable {
    const char* name;
    const char* meaning;
};

// What a program says of itself when asked with --help. The variables and
// files every program shares (the root, the resources, the display) are
// listed after its own.
struct ProgramUsage {
    const char* summary;                                // one sentence
    const char* arguments = nullptr;                    // "movie" for a program that opens movies
    const char* argumentsMeaning = nullptr;
    bool usesCards = false;                             // reads the simulated cards' variables
    std::vector<EnvironmentVariable> environment = {};  // the program's own
    std::vector<const char*> files = {};                // where the program's own files live
};

// --help and -h print the usage, --version the suite's version (exit 0); an
// unknown option is refused (exit 2); without a display the program says in
// one line what it needs (exit 1). Otherwise the answer is nullopt: the
// program goes on. Of Qt's own options only -platform and -display are
// taken, as Qt takes them; its others are unknown options here.
std::optional<int> startProgram(int argc, char** argv, const ProgramUsage& usage);

// Creates a program's application (Application::run does), giving Qt only
// the program's name and the Qt options taken: a display named but not to
// be had ends the program with one line (exit 1), not Qt's abort.
void createProgramApplication(int argc, char** argv);

// The files named on the command line, with their names as the file system
// gives them (bytes, whatever their encoding): the arguments that are not
// options, and every argument after "--".
std::vector<std::string> programFiles(int argc, char** argv);

}  // namespace appkit
