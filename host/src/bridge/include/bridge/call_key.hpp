// The per-run call key: 16 bytes from the operating system's secure random source,
// Z85-encoded to 20 characters. The bridge script sends it with every call and the
// registry compares it in constant time. It lives in memory for the run only: it is
// never written to a file, a log or a diagnostic.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cdm::bridge {

class CallKey {
public:
    static constexpr std::size_t byte_count = 16;
    static constexpr std::size_t text_length = 20;

    // Draws a fresh key from the system's secure random source. Throws
    // std::runtime_error when the source is unavailable (a fatal start-up error).
    static CallKey draw();
    // A key made of the given bytes (tests and tools that need a known key).
    static CallKey from_bytes(std::span<const std::uint8_t, byte_count> bytes);

    // The Z85 text, for writing into the page's bridge script only.
    std::string_view text() const { return {text_.data(), text_.size()}; }
    // Constant-time comparison with a key sent by a caller.
    bool matches(std::string_view candidate) const;

private:
    CallKey() = default;
    std::array<char, text_length> text_{};
};

// Z85 (ZeroMQ base-85) encoding; the input length must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace cdm::bridge
