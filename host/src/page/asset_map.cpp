/*
 * Looks up stored assets by key and unpacks them with Brotli. A lookup takes the compressed bytes
 * from find and hands them to brotli_decode, which returns a buffer the caller owns. An absent key
 * and a stream that does not decode give the same empty result, so a caller of lookup cannot tell
 * them apart.
 */
#include "page/asset_map.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "page/embedded_data.hpp"

namespace cdm::page {

std::optional<std::span<const std::uint8_t>> AssetMap::find(std::string_view key) const {
    auto it = std::ranges::find(entries_, key, &Entry::key);
    if (it == entries_.end()) return std::nullopt;
    return it->compressed;
}

std::optional<std::vector<std::uint8_t>> AssetMap::lookup(std::string_view key) const {
    auto stored = find(key);
    if (!stored) return std::nullopt;
    return brotli_decode(*stored);
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    // At least one byte, as doubling a size of zero would never make room.
    std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size(), 1));
    std::size_t produced = 0;
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();

    for (;;) {
        // Recomputed each round because a resize may move the buffer; next_in and avail_in carry
        // on where the decoder stopped.
        std::uint8_t* next_out = out.data() + produced;
        std::size_t avail_out = out.size() - produced;
        BrotliDecoderResult r =
            BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        produced = out.size() - avail_out;
        switch (r) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (avail_in != 0) return std::nullopt;  // not one stream: trailing bytes
                out.resize(produced);
                return out;
            // Bytes already produced survive the resize: 100 compressed bytes get room for 100,
            // then 200, then 400.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: out.resize(out.size() * 2); break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // all input given: truncated
            case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
        }
    }
}

const AssetMap& embedded_assets() {
    // Built once, at the first call; later calls share the same map.
    static const AssetMap map(
        {AssetMap::Entry{"/index.html", std::span(embedded::page_index_html, embedded::page_index_html_size)}});
    return map;
}

}  // namespace cdm::page
