// Reads a source ahead on a thread of its own, so that the reading pass finds the next piece of a
// file waiting in memory instead of waiting for the kernel to copy it.
#pragma once

#include "import/reader.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skyledger {

/// A source that hands out the bytes of `source` in the same order, read ahead by a worker thread
/// a few pieces at a time. Only for sources whose reads end by themselves (a regular file, bytes
/// in memory): the destructor waits for the read under way.
class Prefetchsource final : public Logsource {
public:
    explicit Prefetchsource(Logsource& source);
    Prefetchsource(const Prefetchsource&) = delete;
    Prefetchsource& operator=(const Prefetchsource&) = delete;
    ~Prefetchsource() override;

    /// Throws what the source threw, in its place among the bytes.
    std::size_t Read(std::span<char> buffer) override;
    [[nodiscard]] std::uint64_t Size() const noexcept override { return source_.Size(); }

private:
    static constexpr std::size_t Piecesize = std::size_t{1} << 18;
    static constexpr std::size_t Piecesahead = 8;

    // A piece of the source: room for Piecesize bytes, of which `size` are read.
    struct Piece {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };

    void Work();

    Logsource& source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> ready_;
    std::vector<Piece> spare_;
    Piece current_;
    std::size_t consumed_ = 0;  // bytes of current_ handed out
    bool ended_ = false;        // the source has no more bytes (or failed)
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

} // namespace skyledger
