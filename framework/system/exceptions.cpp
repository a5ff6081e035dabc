#include "framework/system/exceptions.h"

#include <cerrno>
#include <system_error>

namespace Nw {

Exception::Exception(std::string_view context, std::string_view detail) {
    message.reserve(context.size() + 2 + detail.size());
    message.append(context).append(": ").append(detail);
}

// generic_category's text is strerror's, obtained without strerror's shared buffer.
SysException::SysException(std::string_view context, int error)
    : Exception(context, std::generic_category().message(error)), errorCode(error) {}

// errno is read once, before anything that could change it.
SysException::SysException(std::string_view context) : SysException(context, errno) {}

} // namespace Nw
