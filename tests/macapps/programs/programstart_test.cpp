// Each program as a user starts it: --help and --version answer without a
// display, an unknown option is refused, a missing display and an unusable
// root are said in a line, a bad card list says what is wrong with it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/testroot.h"
#include "support/runprogram.h"

namespace {

constexpr const char* kPrograms[] = {TARN_PROGRAMS};

struct Ended {
    int status = -1;  // the exit status; -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs the program to its end with only the given environment (and the
// sanitizers' settings of the test's own), its output kept in `folder`; one
// still running after 30 seconds is ended and counts as not exited.
Ended runToEnd(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               std::vector<std::string> environment) {
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    const std::string out = folder + "/stdout.txt";
    const std::string err = folder + "/stderr.txt";
    const pid_t pid = SpawnProgram(program, arguments, std::move(environment), err, out);
    Ended ended;
    if (pid < 0) return ended;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t waited = 0;
    while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waited == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return ended;
    }
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    ended.out = fileText(out);
    ended.err = fileText(err);
    return ended;
}

std::string name(const std::string& program) { return std::filesystem::path(program).filename().string(); }

// How many lines of the text hold the word.
size_t linesWith(const std::string& text, const std::string& word) {
    std::istringstream in(text);
    size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(word) != std::string::npos;
    return count;
}

class ProgramStart : public ::testing::TestWithParam<const char*> {
protected:
    Ended run(const std::vector<std::string>& arguments, std::vector<std::string> environment) {
        environment.push_back("HOME=" + root_.path());
        return runToEnd(GetParam(), arguments, root_.path(), std::move(environment));
    }
    std::string rootSetting() const { return "TARN_ROOT=" + root_.path() + "/root"; }

    fnd::ScopedTestRoot root_;
};

TEST_P(ProgramStart, AnswersHelpAndVersionWithoutADisplay) {
    const Ended help = run({"--help"}, {rootSetting()});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: "), std::string::npos) << help.out;
    for (const char* section : {"Environment:", "TARN_ROOT", "QT_QPA_PLATFORM", "Files:", "Preferences",
                                "-platform <name>", "-display <display>"}) {
        EXPECT_NE(help.out.find(section), std::string::npos) << "no " << section << "\n" << help.out;
    }
    // Qt's other options are refused, so the help promises none.
    EXPECT_EQ(help.out.find("help-all"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Qt options"), std::string::npos) << help.out;
    EXPECT_EQ(run({"--help-all"}, {rootSetting()}).status, 2);
    const Ended version = run({"--version"}, {rootSetting()});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind(name(GetParam()) + " ", 0), 0u) << version.out;
    // Nothing was started: no root was made.
    EXPECT_FALSE(std::filesystem::exists(root_.path() + "/root"));
}

TEST_P(ProgramStart, RefusesAnUnknownOption) {
    const Ended ended = run({"--no-such-option"}, {rootSetting(), "QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(ended.status, 2);
    EXPECT_NE(ended.err.find("no-such-option"), std::string::npos) << ended.err;
}

// Qt's own options never reach Qt: a style sheet that never ends, or a
// FIFO no one writes, would hold the program before any window. Only the
// platform and the display are taken.
TEST_P(ProgramStart, TakesOnlyItsOwnOptionsAndQtsPlatformAndDisplay) {
    const std::string fifo = root_.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        const char* refused;
    };
    const Case cases[] = {
        {{"-stylesheet", "/dev/zero"}, "stylesheet"},
        {{"-stylesheet=" + fifo}, "stylesheet"},
        {{"--style", "Windows"}, "style"},
        {{"-plugin", "evdevkeyboard"}, "plugin"},
        {{"-reverse"}, "reverse"},
    };
    for (const Case& c : cases) {
        const Ended ended = run(c.arguments, {rootSetting(), "QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(ended.status, 2) << c.arguments[0] << "\n" << ended.err;
        EXPECT_NE(ended.err.find(c.refused), std::string::npos) << ended.err;
    }
    const Ended platform = run({"-platform", "offscreen", "--version"}, {rootSetting()});
    EXPECT_EQ(platform.status, 0) << platform.err;
}

// The line a program says when it cannot have a display: one line of the
// display, whatever else it said before.
void expectDisplayLine(const Ended& ended, const std::string& what) {
    EXPECT_EQ(ended.status, 1) << what << "\n" << ended.err;
    EXPECT_NE(ended.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << what << "\n" << ended.err;
    EXPECT_EQ(ended.err.find("Reinstalling"), std::string::npos) << what << "\n" << ended.err;
    // The control panel has said it finds no card, but of the display only one line.
    EXPECT_EQ(linesWith(ended.err, "display"), 1u) << what << "\n" << ended.err;
}

TEST_P(ProgramStart, SaysInALineThatItNeedsADisplay) {
    expectDisplayLine(run({}, {rootSetting()}), "no DISPLAY");
}

// What every program shares, shown on the first: -h, and a display named
// that cannot be opened, which only the application's creation finds.
TEST(ProgramStartShared, AnswersDashHAndADisplayThatIsNotThere) {
    fnd::ScopedTestRoot root;
    const std::vector<std::string> environment{"TARN_ROOT=" + root.path() + "/root", "HOME=" + root.path()};
    const Ended help = runToEnd(kPrograms[0], {"-h"}, root.path(), environment);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: "), std::string::npos) << help.out;
    std::vector<std::string> gone = environment;
    gone.push_back("DISPLAY=:9876");
    expectDisplayLine(runToEnd(kPrograms[0], {}, root.path(), gone), "a display that is not there");
    // One given by --display is taken as Qt's programs take it; the line says
    // what to give it, not what to set DISPLAY to.
    for (const std::vector<std::string>& given : {std::vector<std::string>{"--display", ":9876"},
                                                  std::vector<std::string>{"-display=:9876"}}) {
        const Ended ended = runToEnd(kPrograms[0], given, root.path(), environment);
        EXPECT_EQ(ended.status, 1) << given[0] << "\n" << ended.err;
        EXPECT_EQ(linesWith(ended.err, "display"), 1u) << given[0] << "\n" << ended.err;
        EXPECT_NE(ended.err.find("cannot open the display given by --display"), std::string::npos) << ended.err;
        EXPECT_EQ(ended.err.find("set DISPLAY"), std::string::npos) << ended.err;
    }
}

TEST_P(ProgramStart, StopsOnARootItCannotUseNamingTheVariable) {
    const std::string file = root_.path() + "/a-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        std::string root;
        const char* reason;
    };
    const Case cases[] = {
        {file, "is not a folder"},
        {file + "/root", "cannot be made (Not a directory)"},
    };
    for (const auto& c : cases) {
        const Ended ended = run({}, {"TARN_ROOT=" + c.root, "QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(ended.status, 1) << c.root << "\n" << ended.err;
        EXPECT_NE(ended.err.find("TARN_ROOT " + c.root + " " + c.reason), std::string::npos) << ended.err;
    }
}

// The control panel, given a card list it cannot read, says what is wrong
// with the entry and goes on with the cards before it.
TEST(ProgramCards, ABadEntrySaysWhatIsWrongWithIt) {
    fnd::ScopedTestRoot root;
    const std::string ran = RunProgramFor(kPrograms[0], {}, root.path(),
                                          {"TARN_ROOT=" + root.path(), "HOME=" + root.path(),
                                           "TARN_SIM_CARDS=8:TARN2,8:TARN3"},
                                          "TARN_SIM_CARDS");
    EXPECT_EQ(ran.rfind("ran: ", 0), 0u) << ran;
    EXPECT_NE(ran.find("TARN_SIM_CARDS: not a card: \"8:TARN3\": no board named \"TARN3\" (boards: PAVON, "),
              std::string::npos)
        << ran;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramStart, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return name(info.param); });

}  // namespace
