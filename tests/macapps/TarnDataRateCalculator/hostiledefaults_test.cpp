// The program itself, started on a user-defaults file that once made every
// program reading it abort at each start: it sets the file aside, says so
// and runs on its defaults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/files.h"
#include "foundation/preferences.h"
#include "foundation/testroot.h"

namespace {

TEST(DataRateCalculatorProgram, StartsOnItsDefaultsWhenTheirFileHoldsAZeroCharacter) {
    // The preference path is resolved under this root, and the child receives the same root
    // through TARN_ROOT, so both read the same file.
    fnd::ScopedTestRoot root;
    const std::string defaults = *fnd::PreferenceDomain::filePath(
        "TarnDataRateCalculator", {fnd::PreferenceUser::Current, fnd::PreferenceHost::Any});
    std::filesystem::create_directories(std::filesystem::path(defaults).parent_path());
    // The fixture file named by TARN_HOSTILE_DEFAULTS is copied into place as the program's own
    // defaults before it starts.
    std::filesystem::copy_file(TARN_HOSTILE_DEFAULTS, defaults);

    const std::string errors = root.path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 2 is redirected to a file in the root so its message can be searched
    // after it ends.
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string rootSetting = "TARN_ROOT=" + root.path();
    std::string platformSetting = "QT_QPA_PLATFORM=offscreen";
    char* argv[] = {const_cast<char*>(TARN_DATARATE_PROGRAM), nullptr};
    // The child's environment holds only these two settings; the offscreen platform lets it build
    // windows without a display.
    char* envp[] = {rootSetting.data(), platformSetting.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, TARN_DATARATE_PROGRAM, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // The program reads its defaults while it builds its window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    pid_t ended = 0;
    // The loop polls every 20 ms until the file is set aside, the 30 s deadline passes or the
    // child exits. waitpid with WNOHANG returns 0 while the child is still running.
    while (!fnd::fileExists(defaults + ".corrupt") && std::chrono::steady_clock::now() < deadline &&
           (ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // If the child is still alive, it must also survive another 300 ms. It is then ended with
    // SIGTERM and a blocking wait, so no child is left behind.
    if (ended == 0) {
        // Still running a little later, then asked to end.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            ::kill(pid, SIGTERM);
            ended = ::waitpid(pid, &status, 0);
        }
    }
    ASSERT_EQ(ended, pid);
    // Death by the SIGTERM sent here shows the program neither aborted nor quit by itself after
    // setting the file aside.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(fnd::fileExists(defaults + ".corrupt"));
    // The file was renamed rather than copied: only the ".corrupt" name remains.
    EXPECT_FALSE(fnd::fileExists(defaults));

    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("cannot be read (holds a zero character in a text); set aside as TarnDataRateCalculator.plist.corrupt"),
              std::string::npos)
        << text.str();
}

}  // namespace
