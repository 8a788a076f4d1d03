/*
 * Fills a buffer from getrandom, looping because one call may deliver fewer bytes than asked for.
 * An empty buffer succeeds without a call.
 */
#include "os/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace cdm::os {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n < 0) {
            // A signal arrived before any byte was delivered; ask again for the same range.
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        got += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace cdm::os
