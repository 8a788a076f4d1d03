// The one set of Win32 helpers, shared by the Windows seams and the Windows shell: owned
// handles, UTF-8 <-> UTF-16 at the edge of the system's calls (the core's conversion in
// text/utf.hpp), and the system's description of an error. Windows headers stay inside
// os/windows and the Windows shell.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace cdm::os::win32 {

// An owned handle closed by `Close`. Both null and INVALID_HANDLE_VALUE mean "none",
// since Win32 functions report failure with one or the other.
template <BOOL(WINAPI* Close)(HANDLE)>
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void reset() {
        if (*this) Close(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

using KernelHandle = Handle<CloseHandle>;  // files, threads, events
using FindHandle = Handle<FindClose>;      // FindFirstFileExW listings

struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A window's device context (the screen's for a null window), released to it.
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

// The wide form of a UTF-8 path for the file functions; nothing when the path holds
// a NUL or is not UTF-8. A path too long for the classic limit is made absolute and
// given the "\\?\" prefix (which also makes "/" separators "\").
std::optional<std::wstring> wide_path(std::string_view utf8_path);

// The one spelling of a UTF-8 path that the existence test and a folder listing both
// use, so that every way of writing a path answers the same. The path is made full
// by the system's own rules (GetFullPathNameW): "/" becomes "\", repeated
// separators fold, "." and ".." go, the last component loses its trailing spaces and
// dots (unless a separator follows it), and a relative, drive-relative ("C:docs") or
// root-relative ("\docs") path is resolved against the current folder. A full path
// too long for the classic limit gets the "\\?\" prefix. A path given with that
// prefix is taken literally, as the system takes it. Nothing when the path is empty,
// holds a NUL, is not UTF-8, or cannot be made full.
std::optional<std::wstring> full_path(std::string_view utf8_path);

// UTF-16 text as UTF-8 (an unpaired surrogate becomes U+FFFD); the second form
// reuses `out`'s storage.
std::string narrow(std::wstring_view wide);
void narrow(std::wstring_view wide, std::string& out);

// UTF-8 text as UTF-16; ill-formed input becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// The system's message for a Win32 error code, in UTF-8, without the final line
// break; "error N" when the system has none.
std::string describe_error(DWORD code);

// The same for a Win32 error code or an HRESULT, followed by the code in hexadecimal:
// "Access is denied (0x80070005)"; "error 0x80070005" when the system has no message.
std::string describe_with_code(DWORD code);

}  // namespace cdm::os::win32
