// Every appkit suite runs against the one offscreen application of the test program.
#pragma once

#include <gtest/gtest.h>

#include "appkit/testharness.h"

class AppkitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }
};
