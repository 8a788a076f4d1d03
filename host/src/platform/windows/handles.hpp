// Owning wrappers for the Win32 handles the host holds: each is a unique_ptr whose
// deleter gives the handle back the way the system asks for.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <memory>
#include <type_traits>

#include "os/windows/win32.hpp"

namespace cdm::win {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct ModuleDeleter {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct KeyDeleter {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
struct HandleDeleter {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct CoTaskMemDeleter {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
struct WindowDeleter {
    void operator()(HWND window) const { DestroyWindow(window); }
};

using os::win32::UniqueIcon;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyDeleter>;
using UniqueHandle = std::unique_ptr<void, HandleDeleter>;
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
// A string the system allocated with CoTaskMemAlloc (an LPWSTR out parameter).
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemDeleter>;

// A window's device context, released to that window.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace cdm::win
