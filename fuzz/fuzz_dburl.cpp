// Parsedburl and Maskedurl on arbitrary text.
#include "fuzz/properties.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return skyledger::fuzzing::Runchecked([&] { skyledger::fuzzing::Checkdburl(skyledger::fuzzing::Bytes(data, size)); });
}
