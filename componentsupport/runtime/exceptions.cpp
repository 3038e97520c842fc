/*
 * Turns the exception being handled into a component result by rethrowing it and matching its
 * type.
 */
#include "componentsupport/runtime/exceptions.h"

#include <exception>

namespace QYX::LWE {

ComponentResult ResultForCurrentException() noexcept {
    // A bare throw with nothing being handled would call std::terminate, so -1 is answered first.
    if (!std::current_exception()) return -1;
    try {
        throw;
    } catch (const OSErr& e) {
        return e.code;
    } catch (const OSStatus& e) {
        return e.code;
    } catch (const IOReturn& e) {
        return e.code;
    } catch (...) {
        return -1;
    }
}

}  // namespace QYX::LWE
