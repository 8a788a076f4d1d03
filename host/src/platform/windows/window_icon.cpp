#include "platform/windows/window_icon.hpp"

#include <windows.h>

#include <cstring>
#include <vector>

namespace cdm::win {
namespace {

BITMAPINFO top_down_32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

std::optional<config::RgbaImage> load_default_window_icon() {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    if (width <= 0) width = config::large_icon_size;
    if (height <= 0) height = config::large_icon_size;

    UniqueIcon icon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(app_icon_resource),
                                                  IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon) return std::nullopt;
    ICONINFO parts{};
    if (!GetIconInfo(icon.get(), &parts)) return std::nullopt;
    UniqueBitmap colour(parts.hbmColor);
    UniqueBitmap mask(parts.hbmMask);
    if (!colour) return std::nullopt;  // a monochrome icon: not what the resource holds

    WindowDc screen(nullptr);
    if (!screen.get()) return std::nullopt;
    BITMAPINFO info = top_down_32(width, height);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    if (GetDIBits(screen.get(), colour.get(), 0, height, bgra.data(), &info, DIB_RGB_COLORS) != height)
        return std::nullopt;

    bool has_alpha = false;
    for (std::size_t i = 3; i < bgra.size(); i += 4) has_alpha = has_alpha || bgra[i] != 0;
    std::vector<std::uint8_t> mask_bits;
    if (!has_alpha && mask) {
        // An icon without alpha: the AND mask says which pixels are transparent.
        BITMAPINFO mask_info = top_down_32(width, height);
        mask_bits.resize(bgra.size());
        if (GetDIBits(screen.get(), mask.get(), 0, height, mask_bits.data(), &mask_info, DIB_RGB_COLORS) != height)
            return std::nullopt;
    }

    config::RgbaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        image.rgba[i + 0] = bgra[i + 2];
        image.rgba[i + 1] = bgra[i + 1];
        image.rgba[i + 2] = bgra[i + 0];
        image.rgba[i + 3] = has_alpha ? bgra[i + 3] : (mask_bits.empty() || mask_bits[i] == 0 ? 255 : 0);
    }
    return image;
}

UniqueIcon icon_from_rgba(const config::RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    header.bV5Height = -image.height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    WindowDc screen(nullptr);
    UniqueBitmap colour(CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                         nullptr, 0));
    if (!colour || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    // An all-zero AND mask: the alpha channel alone says what shows.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((image.width + 15) / 16 * 2) * image.height, 0);
    UniqueBitmap mask(CreateBitmap(image.width, image.height, 1, 1, zeros.data()));
    if (!mask) return nullptr;
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = colour.get();
    parts.hbmMask = mask.get();
    return UniqueIcon(CreateIconIndirect(&parts));
}

}  // namespace cdm::win
