/*
 * Makes a symbolic link through the standard library and reports failure as a text instead of an
 * exception.
 */
#include <system_error>

#include "support.hpp"

namespace cdm::test {

std::expected<void, std::string> make_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    if (error) return std::unexpected("cannot make a symbolic link: " + error.message());
    return {};
}

}  // namespace cdm::test
