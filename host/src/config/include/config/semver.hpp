// Semantic versions (semver 2.0.0): MAJOR.MINOR.PATCH, an optional pre-release
// after '-' and optional build metadata after '+'.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace cdm::config {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // dot-separated identifiers, without the '-'; empty when none
    std::string build;        // dot-separated identifiers, without the '+'; empty when none

    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

// Parses the whole text. Numbers are decimal without leading zeros and must fit 64
// bits; identifiers are non-empty runs of [0-9A-Za-z-]; a numeric pre-release
// identifier has no leading zero (build identifiers may). No blanks, no "v" prefix.
// The error names the text and what is wrong with it.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace cdm::config
