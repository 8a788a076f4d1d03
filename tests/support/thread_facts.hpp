// What the system says about the calling thread: its id, stack size and name.
#pragma once

#include <cstddef>
#include <string>
#include <thread>

namespace cdm::test {

struct ThreadFacts {
    std::thread::id id;
    std::size_t stack = 0;
    std::string name;
};

// The calling thread's facts. The name is set right after a thread starts, so this
// waits (briefly) until the name reads `expected_name`.
ThreadFacts current_thread_facts(const std::string& expected_name);

}  // namespace cdm::test
