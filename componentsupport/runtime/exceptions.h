// The failures a component operation throws to its component dispatcher,
// which answers them as the selector's result.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace QYX::LWE {

// A failed platform call's error code. (This name hides the platform's
// OSErr type inside the namespace, hence ::OSErr.)
class OSErr {
public:
    explicit OSErr(::OSErr code) : code(code) {}
    ::OSErr code;
};

// A component-level failure.
class OSStatus {
public:
    explicit OSStatus(int32_t code) : code(code) {}
    int32_t code;
};

// A transport failure, as an IOKit return code.
class IOReturn {
public:
    explicit IOReturn(int32_t code) : code(code) {}
    int32_t code;
};

class BadAllocation {};
class BadInitialization {};
class ParameterError {};

// Called inside a catch block: the result a dispatcher answers for the
// exception being handled: an OSErr's code sign-extended, an OSStatus's or
// IOReturn's code, -1 for anything else (and when nothing is being handled).
ComponentResult ResultForCurrentException() noexcept;

}  // namespace QYX::LWE
