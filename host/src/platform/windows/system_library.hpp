// System functions newer than the oldest Windows the program runs on (Windows 10
// 1507) are looked up when first needed, never imported: a single missing import
// keeps an executable from loading at all. Each caller has a fallback for when the
// function is not there.
#pragma once

#include <windows.h>

#include "platform/windows/handles.hpp"

namespace cdm::win {

// A system DLL, taken from System32 only, and held for as long as this object lives.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* file_name)
        : module_(LoadLibraryExW(file_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

    // The export `name` as a function of type Fn; null when the DLL or the export is
    // missing.
    template <class Fn>
    Fn find(const char* name) const {
        if (!module_) return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    }

private:
    UniqueModule module_;
};

// Held for the life of the process, so the functions found in them stay valid.
inline const SystemLibrary& user32_library() {
    static const SystemLibrary library(L"user32.dll");
    return library;
}
inline const SystemLibrary& shcore_library() {
    static const SystemLibrary library(L"shcore.dll");
    return library;
}

}  // namespace cdm::win
