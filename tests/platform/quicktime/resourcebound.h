// The CPU time and memory a piece of work may take, checked when it ends
// and held by the kernel meanwhile: a hostile file that makes a reader count
// to two billion or copy its tables whole fails at once (the process is
// stopped past its CPU time, an allocation past its address space fails)
// instead of as a test that never ends or takes the machine's memory.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

namespace movietest {

class ResourceBound {
public:
    // The bounds a hostile file's refusal or opening keeps to, in a build
    // without sanitizers (which slow the work several times). The largest
    // file's open takes 0.4 s of CPU on an idle machine and over 2 s beside
    // a full parallel test run; a reader that walks what it should refuse
    // takes ten seconds and more.
    static constexpr double kCpuSeconds = 5;
    static constexpr long kResidentKilobytes = 500L * 1024;

    ResourceBound(double cpuSeconds = kCpuSeconds, long residentKilobytes = kResidentKilobytes)
        : cpuSeconds_(cpuSeconds * kSanitizerSlowdown), residentKilobytes_(residentKilobytes) {
        // The peak is measured from here: "5" resets the kernel's high-water mark.
        std::ofstream("/proc/self/clear_refs") << "5";
        residentBefore_ = Resident("VmRSS:");
        cpuBefore_ = CpuSeconds();
        ::getrlimit(RLIMIT_CPU, &oldCpu_);
        ::getrlimit(RLIMIT_AS, &oldSpace_);
        rlimit cpu = oldCpu_;
        cpu.rlim_cur = std::min<rlim_t>(oldCpu_.rlim_cur, static_cast<rlim_t>(std::ceil(cpuBefore_ + 2 * cpuSeconds_)));
        ::setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Sanitizers reserve terabytes of address space of their own; elsewhere twice the bound is room enough.
        rlimit space = oldSpace_;
        space.rlim_cur = std::min<rlim_t>(oldSpace_.rlim_cur, rlim_t(Resident("VmSize:") + 2 * residentKilobytes_) << 10);
        ::setrlimit(RLIMIT_AS, &space);
#endif
    }
    ~ResourceBound() {
        ::setrlimit(RLIMIT_AS, &oldSpace_);
        ::setrlimit(RLIMIT_CPU, &oldCpu_);
    }
    ResourceBound(const ResourceBound&) = delete;
    ResourceBound& operator=(const ResourceBound&) = delete;

    // Expects the work since construction to have kept to the bounds.
    void Check(const std::string& what) const {
        EXPECT_LT(CpuSeconds() - cpuBefore_, cpuSeconds_) << what << ": CPU seconds";
        EXPECT_LT(Resident("VmHWM:") - residentBefore_, residentKilobytes_) << what << ": resident kilobytes at most";
    }

private:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr double kSanitizerSlowdown = 10;
#else
    static constexpr double kSanitizerSlowdown = 1;
#endif

    static double CpuSeconds() {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }

    // A line of /proc/self/status, in kilobytes.
    static long Resident(const std::string& field) {
        std::ifstream status("/proc/self/status");
        std::string name;
        long kilobytes = 0;
        while (status >> name) {
            if (name == field && status >> kilobytes) return kilobytes;
            status.ignore(1 << 10, '\n');
        }
        return 0;
    }

    double cpuSeconds_;
    long residentKilobytes_;
    long residentBefore_ = 0;
    double cpuBefore_ = 0;
    rlimit oldCpu_{}, oldSpace_{};
};

}  // namespace movietest
