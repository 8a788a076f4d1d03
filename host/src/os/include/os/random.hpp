// Secure random bytes from the operating system (getrandom on Linux,
// BCryptGenRandom with the system-preferred generator on Windows).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace cdm::os {

// Fills `out` completely, or says why it could not.
std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

}  // namespace cdm::os
