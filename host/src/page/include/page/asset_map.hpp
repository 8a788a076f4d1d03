// The asset map: the page's files as stored in the executable, Brotli-compressed,
// keyed by their path from the site root ("/index.html").
//
// The map does not own the bytes: the embedded map points into static storage, and
// a map built by hand (a test's) must keep its bytes alive as long as the map.
// Nothing decoded is kept: every lookup decodes the stored stream anew.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cdm::page {

class AssetMap {
public:
    struct Entry {
        std::string key;                           // "/" + path, "/" between parts
        std::span<const std::uint8_t> compressed;  // one Brotli stream (RFC 7932)
    };

    AssetMap() = default;
    explicit AssetMap(std::vector<Entry> entries) : entries_(std::move(entries)) {}

    // The stored stream under key, or nothing.
    std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;

    // The decoded bytes under key; nothing when the key is absent or its stream
    // does not decode.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Decodes one complete Brotli stream. The output buffer starts at the compressed
// length and grows as the stream needs. A corrupt or truncated stream, or bytes left
// over after the stream's end, give nothing.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed);

// The map built into the executable: exactly one entry, "/index.html".
const AssetMap& embedded_assets();

}  // namespace cdm::page
