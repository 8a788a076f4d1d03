/*
 * Supplies the window icon by decoding the PNG bytes linked into the executable with libpng's
 * simplified API. The requested size is settled first, and the decoded picture must match it, so a
 * caller gets an icon of exactly that size or nothing.
 */
#include "os/window_icon.hpp"
#include "os/linux/png_icon.hpp"

#include <png.h>

#include <cstring>

// Compiled in by the build from host/icons/32x32.png.
namespace cdm::embedded {
extern const std::uint8_t window_icon_png[];
extern const std::size_t window_icon_png_size;
}  // namespace cdm::embedded

namespace cdm::os {

using base::large_icon_size;
using base::RgbaImage;

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
    png_image image;
    // libpng requires the structure to be zeroed, with the version set, before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Set between the two read calls: the header has filled in the size, and the finishing call
    // converts the pixels to this format.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // Four bytes a pixel, so a 32 x 32 picture takes 4096.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which matches the buffer size above.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

std::optional<RgbaImage> load_embedded_window_icon(int reported_width, int reported_height) {
    const int width = reported_width > 0 ? reported_width : large_icon_size;
    const int height = reported_height > 0 ? reported_height : large_icon_size;
    // Each dimension falls back on its own, so (0, 48) still gives nothing.
    if (width != large_icon_size || height != large_icon_size) return std::nullopt;
    auto image = decode_png_rgba(std::span(embedded::window_icon_png, embedded::window_icon_png_size));
    if (!image || image->width != width || image->height != height) return std::nullopt;
    return image;
}

// This platform reports no large-icon metric: 0 stands for "not reported".
std::optional<RgbaImage> load_default_window_icon() { return load_embedded_window_icon(0, 0); }

}  // namespace cdm::os
