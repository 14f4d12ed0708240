/*
 * Rounds a buffer inward to 2 MiB boundaries and passes the aligned middle to madvise; buffers
 * under 4 MiB are skipped.
 */
#include "memoryhint.h"

#include <cstdint>
#include <sys/mman.h>

namespace skyledger {

void Hugepagehint(void* data, std::size_t bytes) noexcept
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Hugepage = std::uintptr_t{2} << 20;
    if (bytes < 2 * Hugepage) {
        return;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // For example, begin 1 MiB with 6 MiB gives 2 MiB to 6 MiB.
    const std::uintptr_t first = (begin + Hugepage - 1) & ~(Hugepage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(Hugepage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace skyledger
