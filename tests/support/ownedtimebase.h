// A time base that is disposed of when the test lets it go.
#pragma once

#include <memory>

#include "quicktime/time/timebase.h"

namespace testsupport {

struct TimeBaseDisposer {
    void operator()(TimeBaseRecord* tb) const { DisposeTimeBase(tb); }
};
using OwnedTimeBase = std::unique_ptr<TimeBaseRecord, TimeBaseDisposer>;

}  // namespace testsupport
