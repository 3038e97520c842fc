// The program itself, started offscreen on a simulated card and with none:
// it runs, and ends when asked.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/testroot.h"
#include "support/runprogram.h"

namespace {

std::string runFor(const std::string& root, std::vector<std::string> settings, const std::string& waitFor) {
    settings.push_back("TARN_ROOT=" + root);
    return RunProgramFor(TARN_SYSTEMTEST_PROGRAM, {}, root, settings, waitFor);
}

}  // namespace

TEST(SystemTestProgram, RunsOnASimulatedCardAndWithNone) {
    fnd::ScopedTestRoot root;
    const std::string folder = root.path() + "/Disk";
    std::filesystem::create_directories(folder);
    const std::string withCard = runFor(root.path(), {"TARN_SIM_CARDS=8:TARN2", "TARN_DISKTEST_FOLDERS=" + folder}, "");
    EXPECT_EQ(withCard.rfind("ran: ", 0), 0u) << withCard;
    const std::string without = runFor(root.path(), {"TARN_DISKTEST_FOLDERS=" + folder}, "");
    EXPECT_EQ(without.rfind("ran: ", 0), 0u) << without;
}
