// Detectcolumns and Countmarkers on arbitrary first lines, and the field windows cut with the table found.
#include "fuzz/properties.h"
#include "fuzz/target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return skyledger::fuzzing::Runchecked([&] { skyledger::fuzzing::Checkdetectcolumns(skyledger::fuzzing::Bytes(data, size)); });
}
