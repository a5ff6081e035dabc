/*
 * Checks the messages Nw::Exception and Nw::SysException build, and checks at compile time that
 * these roots stand apart from std::exception and from Nw::Interrupted.
 */
#include "framework/system/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

namespace {

static_assert(!std::is_base_of_v<std::exception, Nw::Exception>);
// Interrupted does not derive from Nw::Exception and holds no data, so a handler for Nw::Exception
// does not catch it.
static_assert(!std::is_base_of_v<Nw::Exception, Nw::Interrupted>);
static_assert(std::is_empty_v<Nw::Interrupted>);

TEST(Exceptions, MessageIsContextColonDetail) {
    const std::unique_ptr<Nw::Exception> e =
        std::make_unique<Nw::Exception>("Loading preset", "missing value");
    EXPECT_STREQ(e->what(), "Loading preset: missing value");
    EXPECT_EQ(e->message, "Loading preset: missing value");
}

TEST(Exceptions, SysExceptionCarriesTheErrorAndItsText) {
    const Nw::SysException given("open", ENOENT);
    EXPECT_EQ(given.errorCode, ENOENT);
    EXPECT_EQ(given.message, std::string("open: ") + std::strerror(ENOENT));

    // The one-argument constructor reads errno when it is built, so errno is set just before.
    errno = EACCES;
    const Nw::SysException current("getMaxNumThreads");
    EXPECT_EQ(current.errorCode, EACCES);
    EXPECT_EQ(current.message, std::string("getMaxNumThreads: ") + std::strerror(EACCES));

    try {
        throw Nw::SysException("write", EIO);
    } catch (const Nw::Exception& e) { // caught through the root, what() still dispatches
        EXPECT_EQ(std::string(e.what()), std::string("write: ") + std::strerror(EIO));
    }
}

} // namespace
