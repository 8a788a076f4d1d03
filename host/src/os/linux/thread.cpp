/*
 * Runs a function on a new pthread with a chosen stack size and blocks until it ends. The thread
 * gets only the address of the caller's `work`, so the join must come before the return.
 */
#include "os/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <utility>

namespace cdm::os {
namespace {

void* thread_main(void* arg) {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_own_thread(const char* name, std::size_t stack_bytes,
                                                   std::function<void()> work) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    // Skipped when the stack size was refused, so that one path below destroys the attributes and
    // reports either error. These calls return the error number instead of setting errno.
    if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &work);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
    // Linux limits thread names to 15 bytes; a longer one is simply not set.
    pthread_setname_np(thread, name);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace cdm::os
