// Thread start and join failures, provoked by wrapping pthread_create and pthread_join at link
// time (-Wl,--wrap) in this test binary only.

#include "framework/system/exceptions.h"
#include "framework/system/thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

std::map<int, int> failCreate; // n-th call (from 1) -> error returned without starting a thread
std::map<int, int> failJoin;   // n-th call -> error returned after a real join
int createCalls = 0, joinCalls = 0;

void arm(std::map<int, int> creates, std::map<int, int> joins) {
    failCreate = std::move(creates);
    failJoin = std::move(joins);
    createCalls = joinCalls = 0;
}

} // namespace

extern "C" {
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __real_pthread_join(pthread_t, void**);

int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
    if (auto it = failCreate.find(++createCalls); it != failCreate.end()) return it->second;
    return __real_pthread_create(t, a, f, arg);
}

int __wrap_pthread_join(pthread_t t, void** result) {
    const int rc = __real_pthread_join(t, result);
    if (auto it = failJoin.find(++joinCalls); it != failJoin.end()) return it->second;
    return rc;
}
}

namespace {

struct Slices {
    std::atomic<bool> ran[4] = {};
    size_t interruptAt = SIZE_MAX;
};

void job(size_t index, size_t, size_t, void* data) {
    auto* s = static_cast<Slices*>(data);
    s->ran[index] = true;
    if (index == s->interruptAt) throw Nw::Interrupted();
}

// Runs 4 slices and returns the error number of the SysException thrown (0 for none).
int runFour(Slices& s) {
    Nw::Host::System::Thread runner;
    try {
        runner.thread(job, &s, 4);
    } catch (const Nw::SysException& e) {
        EXPECT_EQ(e.message,
                  std::string("Nw::Host::System::Thread::thread: ") + std::strerror(e.errorCode));
        return e.errorCode;
    }
    return 0;
}

TEST(ThreadOsFailure, StartFailureSkipsTheSliceAndWinsOverSliceFailures) {
    arm({{2, EAGAIN}}, {}); // slice 2's thread
    Slices s;
    s.interruptAt = 3;
    EXPECT_EQ(runFour(s), EAGAIN);
    EXPECT_TRUE(s.ran[0] && s.ran[1] && s.ran[3]);
    EXPECT_FALSE(s.ran[2]);
    EXPECT_EQ(joinCalls, 2);
}

TEST(ThreadOsFailure, LaterStartOrJoinFailureIsReported) {
    arm({{1, EAGAIN}, {3, EPERM}}, {});
    Slices a;
    EXPECT_EQ(runFour(a), EPERM);
    EXPECT_TRUE(a.ran[0] && a.ran[2]);

    arm({{1, EAGAIN}}, {{1, EDEADLK}}); // slice 1 never starts; slice 2's join fails
    Slices b;
    b.interruptAt = 0;
    EXPECT_EQ(runFour(b), EDEADLK);
    EXPECT_TRUE(b.ran[0] && b.ran[2] && b.ran[3]);
}

} // namespace
