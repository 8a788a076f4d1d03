// Running work on a thread of its own, with a name and a stack size, and waiting
// for it (pthread on Linux; _beginthreadex with the stack reserve and
// SetThreadDescription on Windows).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace cdm::os {

// Runs `work` on a new thread named `name` whose stack is `stack_bytes` and waits
// until it has finished. Fails only when the thread cannot be created; the error is
// the system's description. A name the system cannot take is simply not set.
std::expected<void, std::string> run_on_own_thread(const char* name, std::size_t stack_bytes,
                                                   std::function<void()> work);

}  // namespace cdm::os
