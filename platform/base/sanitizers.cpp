#include "base/sanitizers.h"

#if TARN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Kept out of line, so that the report's first frame is the caller's.
[[gnu::noinline]] void CheckAccess(const void* at, size_t bytes, Access access) {
#if TARN_ADDRESS_SANITIZER
    if (void* bad = __asan_region_is_poisoned(const_cast<void*>(at), bytes))
        __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                            access == Access::Write, bytes);
#else
    (void)at, (void)bytes, (void)access;
#endif
}
