// The common shape of the libFuzzer entry points: a property failure is reported with its
// reason and aborts, so that libFuzzer keeps the input as a crash.
#pragma once

#include "fuzz/properties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace skyledger::fuzzing {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) noexcept
{
    return {reinterpret_cast<const char*>(data), size};
}

template <typename Check>
int Runchecked(Check check)
{
    try {
        check();
    } catch (const Propertyfailure& failure) {
        std::fprintf(stderr, "property failure: %s\n", failure.what());
        std::abort();
    }
    return 0;
}

} // namespace skyledger::fuzzing
