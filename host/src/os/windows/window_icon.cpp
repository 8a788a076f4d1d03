#include "os/window_icon.hpp"

#include "os/windows/win32.hpp"

#include <memory>
#include <type_traits>

namespace cdm::os {
namespace {

// The executable's icon group that the system shows for the application.
constexpr WORD application_icon_resource = 32512;

using win32::UniqueBitmap;
using win32::WindowDc;

// A bitmap's pixels as 32-bit BGRA, rows top to bottom.
bool read_bgra(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) == height;
}

}  // namespace

// The icon resource at the system's large-icon size (SM_CXICON x SM_CYICON), as
// straight RGBA. An icon without alpha takes its transparency from its mask.
std::optional<base::RgbaImage> load_default_window_icon() {
    int width = GetSystemMetrics(SM_CXICON);
    int height = GetSystemMetrics(SM_CYICON);
    if (width <= 0) width = base::large_icon_size;
    if (height <= 0) height = base::large_icon_size;

    const win32::UniqueIcon icon(
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon_resource),
                                      IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon) return std::nullopt;
    ICONINFO parts{};
    if (!GetIconInfo(icon.get(), &parts)) return std::nullopt;
    const UniqueBitmap color(parts.hbmColor);
    const UniqueBitmap mask(parts.hbmMask);
    if (!color) return std::nullopt;  // a monochrome icon
    BITMAP size{};
    if (GetObjectW(color.get(), sizeof size, &size) == 0 || size.bmWidth <= 0 || size.bmHeight <= 0)
        return std::nullopt;

    const WindowDc dc(nullptr);
    std::vector<std::uint8_t> pixels;
    if (dc.get() == nullptr || !read_bgra(dc.get(), color.get(), size.bmWidth, size.bmHeight, pixels))
        return std::nullopt;
    bool has_alpha = false;
    for (std::size_t i = 3; i < pixels.size() && !has_alpha; i += 4) has_alpha = pixels[i] != 0;
    std::vector<std::uint8_t> mask_pixels;
    if (!has_alpha && (!mask || !read_bgra(dc.get(), mask.get(), size.bmWidth, size.bmHeight, mask_pixels)))
        return std::nullopt;

    base::RgbaImage image;
    image.width = size.bmWidth;
    image.height = size.bmHeight;
    image.rgba.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        image.rgba[i] = pixels[i + 2];
        image.rgba[i + 1] = pixels[i + 1];
        image.rgba[i + 2] = pixels[i];
        // A set mask bit (white) marks a transparent pixel.
        image.rgba[i + 3] = has_alpha ? pixels[i + 3] : (mask_pixels[i] != 0 ? 0 : 255);
    }
    return image;
}

}  // namespace cdm::os
