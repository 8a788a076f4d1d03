/*
 * Creates the throw-away folders of the tests, fills them with empty files and subfolders, and
 * converts paths to UTF-8. Names are taken and returned as UTF-8.
 */
#include "support.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "os/random.hpp"

namespace cdm::test {

TempDir::TempDir() {
    // A drawn name, created only if nobody has it (create_directory is false then).
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<std::uint8_t, 6> bytes{};
        // Without random bytes there is no point in retrying, so this goes straight to the throw.
        if (!os::fill_random(bytes)) break;
        char name[32];
        // 16 fixed characters, 12 hex digits and the terminator take 29 of the 32 bytes.
        std::snprintf(name, sizeof name, "cdm-bridge-test-%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2],
                      bytes[3], bytes[4], bytes[5]);
        const auto candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a test folder");
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string TempDir::str() const { return utf8(path_); }

std::filesystem::path TempDir::add(const std::string& name) const {
    const auto relative = [](std::string_view utf8_name) {
        return std::filesystem::path(std::u8string(utf8_name.begin(), utf8_name.end()));
    };
    // "a/b/" loses its slash and becomes the folder a/b, with missing parents made too.
    if (!name.empty() && name.back() == '/') {
        const auto dir = path_ / relative(std::string_view(name).substr(0, name.size() - 1));
        std::filesystem::create_directories(dir);
        return dir;
    }
    const auto file = path_ / relative(name);
    // Opening a file for writing does not create its folders, so "x/y.txt" needs x first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot create " + utf8(file));
    return file;
}

}  // namespace cdm::test
