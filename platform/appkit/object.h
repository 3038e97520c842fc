// What sends an action: a control, a menu item or a view. The programs'
// actions read the sender's tag, or ask which kind of control sent them.
#pragma once

#include <functional>

namespace appkit {

class Object {
public:
    virtual ~Object() = default;
    // Views answer -1 unless they keep a tag of their own.
    virtual int tag() const { return -1; }
};

// An action method bound to its receiver (the controller); the argument is
// the sender.
using Action = std::function<void(Object& sender)>;

}  // namespace appkit
