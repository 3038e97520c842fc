/*
 * Checks that LWE::ResultForCurrentException turns the exception being handled into a
 * ComponentResult. OSErr, OSStatus and IOReturn carry their code through, while every other
 * exception, and no exception at all, gives -1.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "componentsupport/runtime/exceptions.h"

namespace {

namespace LWE = QYX::LWE;

// The result is asked for only inside the catch block, where an exception is current; returning
// normally gives noErr.
ComponentResult ResultOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (...) {
        return LWE::ResultForCurrentException();
    }
    return noErr;
}

TEST(ComponentExceptions, TurnIntoTheDispatchersResults) {
    struct Case {
        const char* name;
        std::function<void()> operation;
        ComponentResult result;
    };
    // 0x8002 cast to OSErr reads as -32766 and must stay negative once widened to the result.
    const Case cases[] = {
        {"nothing thrown", [] {}, 0},
        {"OSErr", [] { throw LWE::OSErr(-2209); }, -2209},
        {"OSErr sign-extended", [] { throw LWE::OSErr(static_cast<::OSErr>(0x8002)); }, -32766},
        {"OSStatus", [] { throw LWE::OSStatus(-2202); }, -2202},
        {"IOReturn", [] { throw LWE::IOReturn(static_cast<int32_t>(0xE00002C0)); },
         static_cast<int32_t>(0xE00002C0)},
        {"BadAllocation", [] { throw LWE::BadAllocation(); }, -1},
        {"BadInitialization", [] { throw LWE::BadInitialization(); }, -1},
        {"ParameterError", [] { throw LWE::ParameterError(); }, -1},
        {"standard exception", [] { throw std::runtime_error("x"); }, -1},
        {"plain number", [] { throw 5; }, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultOf(c.operation), c.result) << c.name;
}

TEST(ComponentExceptions, NoExceptionBeingHandledAnswersMinusOne) {
    // Called outside any catch block, so nothing is being handled.
    EXPECT_EQ(LWE::ResultForCurrentException(), -1);
}

}  // namespace
