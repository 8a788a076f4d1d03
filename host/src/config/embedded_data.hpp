// Bytes compiled into the executable by the build (see CMakeLists.txt): the page,
// Brotli-compressed; the bridge script template.
// Internal to this library; the rest of the host reads them through
// embedded_assets(), bridge_script_template() and the AppContext.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cdm::config::embedded {

extern const std::uint8_t page_index_html[];
extern const std::size_t page_index_html_size;

extern const std::uint8_t bridge_script_js[];
extern const std::size_t bridge_script_js_size;

}  // namespace cdm::config::embedded
