/*
 * Checks that component modules copied into Library/QuickTime under a per-test root are loaded and
 * register their components with the component manager. It also checks that modules which fail are
 * reported and skipped, and that a missing folder loads nothing. The registry is reset before and
 * after each test, so one test's registrations cannot reach another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/log.h"
#include "foundation/testroot.h"
#include "quicktime/components/componentmodules.h"
#include "quicktime/components/components.h"

namespace {

namespace fs = std::filesystem;

class ComponentModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        folder_ = fs::path(root_.path()) / "Library" / "QuickTime";
        fs::create_directories(folder_);
    }
    void TearDown() override { quicktime::ResetComponentsForTests(); }

    // Copies a built module from TARN_TEST_MODULES_DIR into the components folder under the given
    // file name, so one module can be installed under several names.
    void Install(const char* module, const char* as) {
        fs::copy_file(fs::path(TARN_TEST_MODULES_DIR) / module, folder_ / as);
    }

    // Returns the first registered component matching the test module's type, subtype and maker,
    // or null when that module did not register.
    static Component FindTestCodec() {
        ComponentDescription looking;
        looking.componentType = 'imdc';
        looking.componentSubType = 'v210';
        looking.componentManufacturer = 'tmod';
        return FindNextComponent(nullptr, &looking);
    }

    fnd::ScopedTestRoot root_;
    fs::path folder_;
};

}  // namespace

TEST_F(ComponentModulesTest, AnInstalledModuleRegistersWithTheProgramsManager) {
    Install("tarn_test_module.so", "TestModule.so");
    const auto report = quicktime::LoadInstalledComponentModules();
    ASSERT_EQ(report.loaded.size(), 1u);
    EXPECT_TRUE(report.failed.empty());
    const Component codec = FindTestCodec();
    ASSERT_NE(codec, nullptr);
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenAComponent(codec, &ci), noErr);
    EXPECT_EQ(CloseComponent(ci), noErr);

    // A second load of the same folder loads nothing again.
    EXPECT_TRUE(quicktime::LoadInstalledComponentModules().loaded.empty());
}

TEST_F(ComponentModulesTest, BrokenModulesAreReportedAndSkipped) {
    // The A-, B- and C- prefixes set the order the report is checked in: both failures come before
    // the good module, and the failed list is expected in name order.
    Install("tarn_test_failingmodule.so", "A-Failing.so");
    // A file with a .so name but no shared-object contents must fail to load and be reported, not
    // stop the scan.
    std::ofstream(folder_ / "B-NotAModule.so") << "not a shared object";
    Install("tarn_test_module.so", "C-Good.so");
    // A file without the .so ending is neither loaded nor reported, which is why exactly two
    // failures are expected.
    std::ofstream(folder_ / "ReadMe.txt") << "ignored";
    fnd::LogCapture log;
    const auto report = quicktime::LoadInstalledComponentModules();
    ASSERT_EQ(report.loaded.size(), 1u);
    EXPECT_NE(report.loaded[0].find("C-Good.so"), std::string::npos);
    ASSERT_EQ(report.failed.size(), 2u);
    EXPECT_NE(report.failed[0].find("A-Failing.so"), std::string::npos);
    // The failing module's report text carries the number -192.
    EXPECT_NE(report.failed[0].find("-192"), std::string::npos);
    EXPECT_NE(report.failed[1].find("B-NotAModule.so"), std::string::npos);
    EXPECT_TRUE(log.contains("B-NotAModule.so"));
    // The good module still registers even though two modules before it failed.
    EXPECT_NE(FindTestCodec(), nullptr);
}

TEST_F(ComponentModulesTest, NoComponentsFolderLoadsNothing) {
    // With the folder gone, both lists stay empty and no error is reported.
    fs::remove_all(folder_);
    const auto report = quicktime::LoadInstalledComponentModules();
    EXPECT_TRUE(report.loaded.empty());
    EXPECT_TRUE(report.failed.empty());
}
