// A worker whose thread cannot be created still has its share computed, on the calling thread.
// pthread_create is wrapped at link time (-Wl,--wrap) in this test binary only.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cerrno>
#include <vector>

#include "engine/threads.h"

namespace {
int calls = 0, fail_every = 0; // every n-th creation fails with EAGAIN
}

extern "C" {
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __wrap_pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
    if (fail_every && ++calls % fail_every == 0) return EAGAIN;
    return __real_pthread_create(t, a, f, arg);
}
}

namespace {

struct Fill : VekThread {
    Fill(int i, int n, int total, int* out) : VekThread(i, n, total), out_(getRasterOffset(out)) {}
    void execute() override {
        for (int k = 0; k < count; ++k)
            out_[k] += start + k + 1;
    }
    int* out_;
};

TEST(VekThreadStartFailure, UnstartedSharesRunOnTheCallingThread) {
    for (int every : {1, 2, 3}) {
        fail_every = every, calls = 0;
        std::vector<int> out(997, 0);
        vek_run_split<Fill>(6, int(out.size()), out.data());
        for (int k = 0; k < int(out.size()); ++k)
            ASSERT_EQ(out[k], k + 1) << "every " << every;
    }
    fail_every = 0;
}

} // namespace
