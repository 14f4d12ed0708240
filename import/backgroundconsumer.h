// Hands the records of a reading pass to a consumer on a thread of its own, so that reading and
// cutting the lines and whatever the consumer does with the records (formatting, writing, loading)
// run side by side.
#pragma once

#include "import/reader.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skyledger {

/// A consumer that passes everything on to `downstream`, in the same order, on a worker thread.
/// Finish() waits until `downstream` has had everything and throws what it threw; until then a
/// failure of `downstream` stops the passing on. The destructor waits for the worker too and drops
/// what it has not yet passed on. A stop request (Throwifstopped) ends the passing on, and a wait
/// for room in Take() throws Interrupted.
class Backgroundconsumer final : public Recordconsumer {
public:
    explicit Backgroundconsumer(Recordconsumer& downstream);
    Backgroundconsumer(const Backgroundconsumer&) = delete;
    Backgroundconsumer& operator=(const Backgroundconsumer&) = delete;
    ~Backgroundconsumer() override;

    void Take(const Satz& record) override;
    void Baddate(std::size_t line, std::string_view text) override;
    void Baddatecontinues(std::string_view more) override;
    void Progress(std::uint64_t bytesread) override;

    /// Waits for the worker; throws what `downstream` threw.
    void Finish();

private:
    // An event other than a record, placed before the record with index `before` in its batch.
    struct Sideevent {
        std::size_t before;
        bool continues;  // Baddatecontinues rather than Baddate
        std::size_t line;
        std::string text;
    };
    struct Batch {
        std::vector<Satz> records;
        std::vector<Sideevent> sides;
        std::uint64_t progress = 0;
        bool hasprogress = false;
    };

    static constexpr std::size_t Batchrecords = 256;
    static constexpr std::size_t Batchesinflight = 16;

    void Handover();
    void Work();
    void Deliver(Batch& batch);
    void Stop() noexcept;

    Recordconsumer& downstream_;
    Batch filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> full_;
    std::vector<Batch> spare_;
    bool finished_ = false;
    bool failed_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

} // namespace skyledger
