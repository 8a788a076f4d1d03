/*
 * Reads the calling thread's id, stack size and name through pthread calls, polling for the name.
 */
#include <pthread.h>

#include <chrono>

#include "thread_facts.hpp"

namespace cdm::test {

ThreadFacts current_thread_facts(const std::string& expected_name) {
    ThreadFacts facts;
    facts.id = std::this_thread::get_id();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &facts.stack);
        pthread_attr_destroy(&attr);
    }
    char name[32] = {};
    // Waits about two seconds at least before giving up; the last name read is then returned, so a
    // mismatch shows in the caller's check.
    for (int i = 0; i < 2000; ++i) {
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (expected_name == name) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    facts.name = name;
    return facts;
}

}  // namespace cdm::test
