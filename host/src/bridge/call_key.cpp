/*
 * Derives a fixed 20-character key text from 16 bytes and compares candidates with it. draw()
 * hands its random bytes to from_bytes(), which encodes them through z85_encode() and fills text_,
 * the array that matches() later reads.
 */
#include "bridge/call_key.hpp"

#include <algorithm>
#include <stdexcept>

#include "os/random.hpp"

namespace cdm::bridge {
namespace {

constexpr char z85_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    // Only whole groups of four are encoded; a shorter tail would yield no output.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        // The remainder is the lowest digit, so the group fills from the back. Bytes 0, 0, 0, 86
        // give v = 86, written as "00011".
        for (int k = 4; k >= 0; --k) {
            group[k] = z85_alphabet[v % 85];
            v /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

CallKey CallKey::draw() {
    std::array<std::uint8_t, byte_count> bytes{};
    if (auto filled = os::fill_random(bytes); !filled)
        throw std::runtime_error("cannot draw the call key: " + filled.error());
    return from_bytes(bytes);
}

CallKey CallKey::from_bytes(std::span<const std::uint8_t, byte_count> bytes) {
    CallKey key;
    const std::string text = z85_encode(bytes);
    // Four groups of five characters fill text_ exactly; the copy itself checks no bound.
    std::copy(text.begin(), text.end(), key.text_.begin());
    return key;
}

bool CallKey::matches(std::string_view candidate) const {
    // The length is public (always 20); the bytes are compared without an early exit.
    if (candidate.size() != text_.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) diff |= static_cast<unsigned char>(candidate[i] ^ text_[i]);
    volatile unsigned char result = diff;
    return result == 0;
}

}  // namespace cdm::bridge
