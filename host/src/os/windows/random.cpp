/*
 * Fills a buffer from the system's preferred generator, piece by piece, and stops at the first
 * failing status, which goes into the error text. An empty buffer succeeds without a call.
 */
#include "os/random.hpp"

#include "os/windows/win32.hpp"
// After windows.h.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace cdm::os {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
    // BCryptGenRandom takes a ULONG count; a larger request is served in pieces.
    constexpr std::size_t max_piece = 0x7fffffff;
    std::size_t done = 0;
    while (done < out.size()) {
        // The cap keeps the cast to ULONG lossless: 3000000000 bytes go as 2147483647 and then
        // 852516353.
        const auto piece = static_cast<ULONG>(std::min(out.size() - done, max_piece));
        const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + done, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            char text[64];
            std::snprintf(text, sizeof text, "BCryptGenRandom failed with status 0x%08lx",
                          static_cast<unsigned long>(status));
            return std::unexpected(std::string(text));
        }
        done += piece;
    }
    return {};
}

}  // namespace cdm::os
