#pragma once
// Installs the C library's memory functions in the engine before any test of a binary runs.

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/memory.h"

struct EngineMemory : testing::Environment {
    void SetUp() override {
        VekCallbacks cb{std::malloc, std::free};
        velkey_memory_funcs_callback(&cb);
    }
};

inline const auto* const kEngineMemory = testing::AddGlobalTestEnvironment(new EngineMemory);
