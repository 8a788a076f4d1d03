// Hands work to the UI thread, the one place where results of worker tasks (command
// answers, served pages) go back to the window's thread.
//
// Any thread may post. The platform shell owns the dispatcher and supplies `wake`,
// which asks its event loop to call drain() on the UI thread soon (an idle source on
// GTK, a posted window message on Windows). Work posted while a batch is waiting joins
// that batch, so a burst of answers costs the UI thread one wake-up, not one per answer.
// Work is always queued, also when posted from the UI thread itself, so it never
// re-enters the handler that posted it.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace cdm::transport {

class UiDispatcher {
public:
    using Task = std::move_only_function<void()>;

    explicit UiDispatcher(std::function<void()> wake) : wake_(std::move(wake)) {}
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // Any thread.
    void post(Task task) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = queue_.empty();
            queue_.push_back(std::move(task));
        }
        if (first) wake_();
    }

    // UI thread: runs every task queued so far, in order; each is destroyed here too.
    // The batch's storage is kept for the next one, so a steady stream of answers costs
    // no allocation here. A task that runs a nested loop may drain again: each drain
    // runs only the batch it took.
    void drain() {
        std::vector<Task> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(queue_);
            queue_.swap(spare_);
        }
        for (auto& task : batch) task();
        batch.clear();
        std::lock_guard lock(mutex_);
        if (batch.capacity() > spare_.capacity()) spare_.swap(batch);
    }

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::vector<Task> queue_;
    std::vector<Task> spare_;  // empty; storage for the queue after the next drain
};

}  // namespace cdm::transport
