// Files the Windows app tests find beside themselves and read whole.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace cdm::test {

// The path `relative` (with '/' separators) taken from this test executable's folder.
inline std::wstring beside_me(const char* relative) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.resize(path.find_last_of(L"\\/") + 1);
    for (const char* p = relative; *p; ++p) path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
    return path;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_text(const std::wstring& path) {
    std::string out;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return out;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
    std::fclose(f);
    return out;
}

}  // namespace cdm::test
