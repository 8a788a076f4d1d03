// Owning wrappers for the Win32 handles the window shell holds, one per kind: each is
// a unique_ptr whose deleter gives the handle back the way the system asks for. The
// kinds the OS seams hold too (icons, bitmaps, device contexts, kernel handles) are
// theirs (os/windows/win32.hpp), used here as they are.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <memory>
#include <type_traits>

#include "os/windows/win32.hpp"

namespace cdm::win {

struct ModuleDeleter {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct KeyDeleter {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
struct CoTaskMemDeleter {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};
struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};

using os::win32::UniqueBitmap;
using os::win32::UniqueIcon;
using os::win32::WindowDc;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyDeleter>;
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
// A string the system allocated with CoTaskMemAlloc (an LPWSTR out parameter).
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

}  // namespace cdm::win
