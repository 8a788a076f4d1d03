// Helpers shared by the configuration tests.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace cdm::config::test {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// vector, the same as an empty file.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> brotli_encode(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes in as the room available and comes back as the bytes written, hence the resize below.
    // An empty result means failure, as even empty text compresses to at least one byte.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
        return {};
    out.resize(size);
    return out;
}

// Installs a sink that records every message for the lifetime of the object.
class CapturedLog {
public:
    // Equality and PrintTo let GoogleTest compare whole lists of lines and print them readably.
    struct Line {
        log::Level level;
        std::string text;
        bool operator==(const Line&) const = default;
        friend void PrintTo(const Line& l, std::ostream* os) {
            *os << log::level_name(l.level) << " \"" << l.text << '"';
        }
    };
    CapturedLog() {
        log::set_sink([this](log::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(text)});
        });
    }
    // The sink holds `this`, so it is taken out before the members it writes to are destroyed.
    ~CapturedLog() { log::set_sink({}); }
    // Returns a copy made under the lock, so messages logged later cannot disturb the caller's
    // list.
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace cdm::config::test
