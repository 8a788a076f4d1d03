// Symbolic links on Windows: CreateSymbolicLinkW (the C++ library has none on this
// platform). Unprivileged creation needs Developer Mode; wine reports success and
// makes nothing, and supports no junction either, so the link is checked.
#include <windows.h>

#include "support.hpp"

namespace cdm::test {

std::expected<void, std::string> make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (std::filesystem::is_directory(target, error)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
        return std::unexpected("cannot make a symbolic link here (Windows error " + std::to_string(GetLastError()) +
                               "; unprivileged links need Developer Mode)");
    // The link's own attributes (not followed).
    if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::unexpected(
            "this system reports symbolic links as made but makes none (wine has no symbolic "
            "links or junctions)");
    return {};
}

}  // namespace cdm::test
