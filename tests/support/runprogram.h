// Starts a program offscreen with its own environment, waits until its
// standard error holds a text (or it ends, or 30 seconds pass), lets it run
// a moment longer and ends it: how tests check that a program starts and
// keeps running.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Starts the program with only the given environment, its standard error
// (and its standard output, when a path is given) written to files; its
// process id, or -1 when it could not be started.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::vector<std::string> environment, const std::string& errors,
                          const std::string& output = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// "ran: " or "ended early: " followed by what the program wrote on its
// standard error (kept in `folder`/stderr.txt); "not started" when it could
// not be started.
inline std::string RunProgramFor(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& folder, std::vector<std::string> environment,
                                 const std::string& waitFor) {
    const std::string errors = folder + "/stderr.txt";
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    const pid_t pid = SpawnProgram(program, arguments, std::move(environment), errors);
    if (pid < 0) return "not started";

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
