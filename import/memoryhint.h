// Advice to the kernel about large buffers that are about to be filled.
#pragma once

#include <cstddef>

namespace skyledger {

/// Asks for transparent huge pages on the whole pages inside [data, data + bytes): filling a
/// buffer of hundreds of megabytes then takes a few hundred page faults instead of a hundred
/// thousand. Only a hint; nothing happens where the system does not support it.
void Hugepagehint(void* data, std::size_t bytes) noexcept;

} // namespace skyledger
