// What every test process must see, whatever the shell that started CTest
// holds (see tarn_test).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TestEnvironment, HoldsOnlyTheSuitesOwnVariables) {
    struct Case {
        const char* name;
        const char* value;  // nullptr: not set at all
    };
    constexpr Case cases[] = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TARN_TEST_ARTIFACTS", TARN_EXPECTED_ARTIFACTS},
        {"TARN_SIM_CARDS", nullptr},
        {"TARN_SIM_STATE_DIR", nullptr},
        {"TARN_ROOT", nullptr},
        {"TARN_RESOURCES", nullptr},
    };
    for (const auto& c : cases) {
        const char* seen = std::getenv(c.name);
        if (c.value)
            EXPECT_EQ(std::string(seen ? seen : "(not set)"), c.value) << c.name;
        else
            EXPECT_EQ(seen, nullptr) << c.name << " reached the test as \"" << seen << '"';
    }
}

}  // namespace
