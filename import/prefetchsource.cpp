/*
 * A worker thread reads the source in 256 KiB pieces, keeping up to eight ready, while Read hands
 * out the bytes of the current piece and takes the next ready one once it is used up. Both sides
 * share one mutex and one condition variable. Emptied pieces return to a spare list for reuse. The
 * end of input or a thrown exception is recorded and reported by Read only after every ready piece
 * is drained.
 */
#include "prefetchsource.h"

#include <algorithm>
#include <cstring>

namespace skyledger {

Prefetchsource::Prefetchsource(Logsource& source) : source_(source)
{
    // worker_ is the last member, so the thread starts only after every other field is
    // constructed.
    worker_ = std::thread([this] { Work(); });
}

Prefetchsource::~Prefetchsource()
{
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so the worker's wait cannot miss it; join then waits for a read that
        // is under way.
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void Prefetchsource::Work()
{
    for (;;) {
        std::vector<char> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return ready_.size() < Piecesahead || stopping_; });
            if (stopping_) {
                return;
            }
            if (!spare_.empty()) {
                piece = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        piece.resize(Piecesize);
        std::size_t got = 0;
        std::exception_ptr failure;
        try {
            // The read runs outside the lock so Read can hand out bytes meanwhile.
            got = source_.Read(piece);
        } catch (...) {
            failure = std::current_exception();
        }
        piece.resize(got);
        {
            const std::lock_guard lock(mutex_);
            if (got > 0) {
                ready_.push_back(std::move(piece));
            }
            // Zero bytes or a failure ends the worker for good.
            if (got == 0 || failure) {
                failure_ = failure;
                ended_ = true;
            }
        }
        changed_.notify_all();
        if (got == 0 || failure) {
            return;
        }
    }
}

std::size_t Prefetchsource::Read(std::span<char> buffer)
{
    if (consumed_ == current_.size()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
        if (ready_.empty()) {
            if (failure_) {
                std::rethrow_exception(failure_);
            }
            return 0;
        }
        spare_.push_back(std::move(current_));
        current_ = std::move(ready_.front());
        ready_.pop_front();
        consumed_ = 0;
        lock.unlock();
        // Wakes the worker, which may now have room for another piece.
        changed_.notify_all();
    }
    const std::size_t count = std::min(buffer.size(), current_.size() - consumed_);
    std::memcpy(buffer.data(), current_.data() + consumed_, count);
    consumed_ += count;
    return count;
}

} // namespace skyledger
