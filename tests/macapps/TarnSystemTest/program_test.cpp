// The program itself, started offscreen on a simulated card and with none:
// it finds (or misses) the card, runs, and ends when asked.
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

#include "foundation/testroot.h"

namespace {

std::string runFor(const std::string& root, const std::vector<std::string>& settings, const std::string& waitFor) {
    const std::string errors = root + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = settings;
    environment.push_back("TARN_ROOT=" + root);
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TARN_SYSTEMTEST_PROGRAM), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, TARN_SYSTEMTEST_PROGRAM, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "not started";

    auto text = [&] {
        std::ifstream in(errors);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (text().find(waitFor) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool alive = ::waitpid(pid, &status, WNOHANG) == 0;
    if (alive) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
    return (alive ? "ran: " : "ended early: ") + text();
}

}  // namespace

TEST(SystemTestProgram, RunsOnASimulatedCardAndWithNone) {
    fnd::ScopedTestRoot root;
    const std::string folder = root.path() + "/Disk";
    std::filesystem::create_directories(folder);
    const std::string withCard = runFor(root.path(), {"TARN_SIM_CARDS=8:TARN2", "TARN_DISKTEST_FOLDERS=" + folder},
                                        "Found board");
    EXPECT_EQ(withCard.rfind("ran: ", 0), 0u) << withCard;
    EXPECT_NE(withCard.find("Found board: TARN2"), std::string::npos) << withCard;
    const std::string without = runFor(root.path(), {"TARN_DISKTEST_FOLDERS=" + folder}, "No hardware board");
    EXPECT_EQ(without.rfind("ran: ", 0), 0u) << without;
    EXPECT_NE(without.find("connectToHardware(): No hardware board found?!"), std::string::npos) << without;
}
