// The whole load on arbitrary bytes: the reading pass, the window's store, the script in every dialect.
#include "fuzz/properties.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return skyledger::fuzzing::Runchecked([&] { skyledger::fuzzing::Checkwholeload(skyledger::fuzzing::Bytes(data, size)); });
}
