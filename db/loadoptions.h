// What a load is told beyond its URL.
#pragma once

#include <chrono>

namespace skyledger {

/// How a load may behave beyond what its URL says.
struct Loadoptions {
    /// Bounds every wait on a database: connecting, a server that sends nothing, a lock held by
    /// another session.
    std::chrono::seconds timeout{30};
};

} // namespace skyledger
