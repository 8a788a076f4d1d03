/*
 * Makes icon handles in two ways: from raw RGBA pixels, and from the icon group in the
 * executable's resources. The pixel path checks the buffer's length, copies it into a 32-bit DIB
 * section, then joins that with a mask into one icon.
 */
#include "platform/windows/window_icon.hpp"

#include <windows.h>

#include <cstring>
#include <vector>

namespace cdm::win {

UniqueIcon icon_from_rgba(const base::RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = image.width;
    // A negative height makes the DIB top-down, so the image's first row is the icon's top row.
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
    UniqueBitmap colour(
        CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        // The masks above put blue in the lowest byte, so red and blue change places: 10 20 30 FF
        // becomes 30 20 10 FF.
        out[i + 0] = image.rgba[i + 2];
        out[i + 1] = image.rgba[i + 1];
        out[i + 2] = image.rgba[i + 0];
        out[i + 3] = image.rgba[i + 3];
    }
    // An all-zero AND mask: the alpha channel alone says what shows.
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((image.width + 15) / 16 * 2) * image.height, 0);
    // CreateBitmap wants rows padded to 16 bits: a width of 17 gives 4 bytes.
    UniqueBitmap mask(CreateBitmap(image.width, image.height, 1, 1, zeros.data()));
    if (!mask) return nullptr;
    ICONINFO parts{};
    parts.fIcon = TRUE;
    parts.hbmColor = colour.get();
    parts.hbmMask = mask.get();
    // CreateIconIndirect copies both bitmaps, so colour and mask can be freed on return.
    return UniqueIcon(CreateIconIndirect(&parts));
}

UniqueIcon small_program_icon() {
    // The group's id in the program's resources (app.rc); the system picks the group's
    // image nearest the size.
    constexpr WORD program_icon = 32512;
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    return UniqueIcon(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(program_icon), IMAGE_ICON,
                                      width > 0 ? width : 16, height > 0 ? height : 16, LR_DEFAULTCOLOR)));
}

}  // namespace cdm::win
