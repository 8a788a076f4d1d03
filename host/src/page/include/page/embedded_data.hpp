// The page, Brotli-compressed, as the build compiles it into the executable (see
// CMakeLists.txt). The rest of the host reads it through embedded_assets().
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdm::embedded {

extern const std::uint8_t page_index_html[];
extern const std::size_t page_index_html_size;

}  // namespace cdm::embedded
