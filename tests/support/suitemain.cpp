// The main of every test program. CTest runs a program once per suite
// (cmake/TarnTestSuites.cmake); a run whose every test skipped itself exits
// with kEverySkipped, which CTest reports as skipped, while a run with one
// test passed or failed keeps GoogleTest's own status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {
constexpr int kEverySkipped = 77;  // the test properties' SKIP_RETURN_CODE
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (status == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0) return kEverySkipped;
    return status;
}
