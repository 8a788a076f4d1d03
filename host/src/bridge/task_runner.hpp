// The asynchronous task runner: a pool of worker threads shared by the command
// bridge and the page server.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace cdm {

class TaskRunner {
public:
    explicit TaskRunner(std::size_t threads);
    ~TaskRunner();  // waits for queued tasks; the app never destroys its runner (it exits from the loop)
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    void post(std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cdm
