// The worker pool: the threads that run command tasks and page serving, so the UI
// thread never decodes, runs a handler or encodes. The registry posts its tasks here;
// the shells post page requests to the same pool.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace cdm::bridge {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // waits for queued tasks; the app never destroys its pool (it exits from the loop)
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cdm::bridge
