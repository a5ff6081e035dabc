#pragma once
// The exceptions of the framework layers. They do not derive from std::exception; callers
// catch Nw::Exception (and std::bad_alloc) where they turn failures into messages.

#include <string>
#include <string_view>

namespace Nw {

class Exception {
  public:
    // message = context + ": " + detail
    Exception(std::string_view context, std::string_view detail);
    virtual ~Exception() = default;

    virtual const char* what() const noexcept { return message.c_str(); }

    std::string message;
};

// A failed system call: the detail is the system's text for the error number.
class SysException : public Exception {
  public:
    SysException(std::string_view context, int error);
    explicit SysException(std::string_view context); // takes the current errno

    int errorCode;
};

// The user cancelled; thrown by value from progress points.
class Interrupted {};

} // namespace Nw
