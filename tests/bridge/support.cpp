/*
 * Creates an empty file under the temporary folder, or a folder when the name ends in a slash,
 * making missing parents first; throws if the file cannot be opened.
 */
#include "support.hpp"

#include <fstream>
#include <stdexcept>

namespace cdm::test {

std::filesystem::path TempDir::add(const std::string& name) const {
    if (!name.empty() && name.back() == '/') {
        const auto dir = path_ / name.substr(0, name.size() - 1);
        std::filesystem::create_directories(dir);
        return dir;
    }
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    if (!out) throw std::runtime_error("cannot create " + file.string());
    return file;
}

}  // namespace cdm::test
