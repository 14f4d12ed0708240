/*
 * Runs the downstream consumer on a worker thread. The reading thread fills one batch of up to 256
 * records and side events, and Handover queues it, with at most 16 full batches waiting. The
 * worker, started in the constructor, pops each batch and replays it into downstream in its
 * original order, then returns the emptied batch through spare_ for reuse. A downstream failure is
 * stored under the mutex and empties the queue, and later handovers drop their batch. Finish hands
 * over the last partial batch, joins the worker and rethrows the failure.
 */
#include "backgroundconsumer.h"

#include "common/interrupt.h"

#include <chrono>
#include <utility>

namespace skyledger {

Backgroundconsumer::Backgroundconsumer(Recordconsumer& downstream) : downstream_(downstream)
{
    filling_.records.reserve(Batchrecords);
    // worker_ is the last member declared, so every field the thread reads is already built when
    // it starts.
    worker_ = std::thread([this] { Work(); });
}

Backgroundconsumer::~Backgroundconsumer()
{
    // Without Finish() nobody wants the rest: what waits is dropped, not delivered.
    {
        const std::lock_guard lock(mutex_);
        full_.clear();
    }
    Stop();
}

void Backgroundconsumer::Stop() noexcept
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void Backgroundconsumer::Take(const Satz& record)
{
    filling_.records.push_back(record);
    if (filling_.records.size() == Batchrecords) {
        Handover();
    }
}

void Backgroundconsumer::Baddate(std::size_t line, std::string_view text)
{
    // The event is tied to the current record count, so it replays before the next record; with 3
    // records buffered, before is 3 and it lands between records 2 and 3.
    filling_.sides.push_back({filling_.records.size(), false, line, std::string(text)});
}

void Backgroundconsumer::Baddatecontinues(std::string_view more)
{
    filling_.sides.push_back({filling_.records.size(), true, 0, std::string(more)});
    Handover();  // a very long line comes in large pieces: none of them waits in memory for long
}

void Backgroundconsumer::Progress(std::uint64_t bytesread)
{
    filling_.progress = bytesread;
    filling_.hasprogress = true;
}

void Backgroundconsumer::Handover()
{
    Batch next;
    {
        std::unique_lock lock(mutex_);
        // The worker may be held up by a database: a stop request is looked at while waiting.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(200),
                                  [this] { return full_.size() < Batchesinflight || failed_; })) {
            Throwifstopped();
        }
        if (failed_) {
            // The worker stopped; what comes now is dropped, and Finish() tells why.
            filling_.records.clear();
            filling_.sides.clear();
            return;
        }
        full_.push_back(std::move(filling_));
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    // A recycled batch still holds its old contents; clearing it keeps the capacity it had.
    next.records.clear();
    next.sides.clear();
    next.hasprogress = false;
    next.records.reserve(Batchrecords);
    filling_ = std::move(next);
}

void Backgroundconsumer::Deliver(Batch& batch)
{
    std::size_t side = 0;
    const auto sidesbefore = [&](std::size_t index) {
        // The cursor `side` outlives each call, so each event is sent only once, before the first
        // record whose index is not below its `before`.
        for (; side < batch.sides.size() && batch.sides[side].before <= index; ++side) {
            const Sideevent& event = batch.sides[side];
            if (event.continues) {
                downstream_.Baddatecontinues(event.text);
            } else {
                downstream_.Baddate(event.line, event.text);
            }
        }
    };
    Throwifstopped();
    for (std::size_t i = 0; i < batch.records.size(); ++i) {
        sidesbefore(i);
        downstream_.Take(batch.records[i]);
    }
    // Sends the events recorded after the batch's last record.
    sidesbefore(batch.records.size());
    if (batch.hasprogress) {
        downstream_.Progress(batch.progress);
    }
}

void Backgroundconsumer::Work()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || finished_; });
            // finished_ ends the loop only once the queue is drained, so batches queued before
            // Stop are still delivered.
            if (full_.empty()) {
                return;
            }
            batch = std::move(full_.front());
            full_.pop_front();
        }
        changed_.notify_all();
        try {
            Deliver(batch);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            failed_ = true;
            full_.clear();
            changed_.notify_all();
            return;
        }
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(batch));
    }
}

void Backgroundconsumer::Finish()
{
    Handover();
    Stop();
    // failure_ is read after the join, so no lock is needed.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

} // namespace skyledger
