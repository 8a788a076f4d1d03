#include "bridge/worker_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <cstdio>
#include <exception>
#include <utility>

namespace cdm::bridge {

struct WorkerPool::Impl {
    explicit Impl(std::size_t threads) : pool(threads == 0 ? 1 : threads) {}
    asio::thread_pool pool;
};

WorkerPool::WorkerPool(std::size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

WorkerPool::~WorkerPool() {
    // join() without stop() lets every queued task run before the workers end.
    impl_->pool.join();
}

void WorkerPool::post(std::function<void()> task) {
    asio::post(impl_->pool, [task = std::move(task)]() noexcept {
        // A task that throws must not take its worker thread (and the process) down.
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "worker pool: a task ended with an exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "worker pool: a task ended with an exception\n");
        }
    });
}

}  // namespace cdm::bridge
