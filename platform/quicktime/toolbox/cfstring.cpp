/*
 * Backs CFStringRef with a heap object holding a copy of the text and an atomic count that starts
 * at one for the creator. Each CFRetain adds one and each CFRelease takes one away. Comparison
 * reads a null string as empty text.
 */
#include "quicktime/toolbox/cfstring.h"

#include <atomic>
#include <string>

struct __CFString {
    std::string text;
    std::atomic<int32_t> references{1};
};

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding) {
    if (!cStr) return nullptr;
    return new __CFString{cStr};
}

CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags) {
    const int order = (theString1 ? theString1->text : std::string()).compare(theString2 ? theString2->text : "");
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

CFTypeRef CFRetain(CFTypeRef cf) {
    if (cf) ++const_cast<__CFString*>(static_cast<const __CFString*>(cf))->references;
    return cf;
}

void CFRelease(CFTypeRef cf) {
    auto* string = const_cast<__CFString*>(static_cast<const __CFString*>(cf));
    // The atomic decrement means only the call that brings the count to zero deletes.
    if (string && --string->references == 0) delete string;
}
