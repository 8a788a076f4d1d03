/*
 * Turns text into a SemVer and a SemVer back into text. parse_semver cuts the optional tails off
 * first, build metadata and then pre-release, so that only the three dotted numbers remain for the
 * last loop. The helpers return a bare reason, which parse_semver wraps with the quoted input, and
 * the first failure ends the parse.
 */
#include "config/semver.hpp"

#include <limits>

namespace cdm::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// True for an empty string as well, so both callers refuse empty text before asking.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// A numeric part: digits only, no leading zero, fits 64 bits.
std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    if (s.empty()) return std::unexpected(std::string(what) + " is empty");
    if (!all_digits(s)) return std::unexpected(std::string(what) + " is not a number");
    if (s.size() > 1 && s.front() == '0') return std::unexpected(std::string(what) + " has a leading zero");
    std::uint64_t value = 0;
    for (char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, a next digit of 5 gives exactly the 64-bit maximum and passes; a 6
        // lowers the bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::unexpected(std::string(what) + " is too large");
        value = value * 10 + d;
    }
    return value;
}

// Dot-separated identifiers; numeric ones must not have a leading zero when
// numeric_rule is set (pre-release), and may when it is not (build metadata).
std::expected<void, std::string> check_identifiers(std::string_view s, std::string_view what, bool numeric_rule) {
    for (;;) {
        const std::size_t dot = s.find('.');
        // Without a dot the count is npos, which takes all that is left. A trailing dot, as in
        // "a.", leaves an empty rest that the next pass refuses.
        const std::string_view id = s.substr(0, dot);
        if (id.empty()) return std::unexpected(std::string(what) + " has an empty identifier");
        for (char c : id)
            if (!is_identifier_char(c))
                return std::unexpected(std::string(what) + " has a character outside [0-9A-Za-z-]");
        // With the rule set, "01" is refused, while "0" and "01a" pass.
        if (numeric_rule && id.size() > 1 && id.front() == '0' && all_digits(id))
            return std::unexpected(std::string(what) + " has a numeric identifier with a leading zero");
        if (dot == std::string_view::npos) return {};
        s.remove_prefix(dot + 1);
    }
}

}  // namespace

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    if (!pre_release.empty()) s += '-' + pre_release;
    if (!build.empty()) s += '+' + build;
    return s;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    auto fail = [&](const std::string& why) {
        return std::unexpected("invalid semantic version `" + std::string(text) + "`: " + why);
    };

    std::string_view rest = text;
    SemVer v;

    // The '+' must be looked for before the '-', because build metadata may itself hold hyphens:
    // "1.0.0+a-b" has build "a-b" and no pre-release.
    const std::size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        const std::string_view build = rest.substr(plus + 1);
        if (auto ok = check_identifiers(build, "build metadata", false); !ok) return fail(ok.error());
        v.build = build;
        rest = rest.substr(0, plus);
    }
    // Only the first hyphen separates; "1.0.0-a-b" has the pre-release "a-b".
    const std::size_t dash = rest.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view pre = rest.substr(dash + 1);
        if (auto ok = check_identifiers(pre, "pre-release", true); !ok) return fail(ok.error());
        v.pre_release = pre;
        rest = rest.substr(0, dash);
    }

    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major version", "minor version", "patch version"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return fail("expected MAJOR.MINOR.PATCH");
        auto n = parse_number(rest.substr(0, dot), names[i]);
        if (!n) return fail(n.error());
        *parts[i] = *n;
        rest = (dot == std::string_view::npos) ? std::string_view{} : rest.substr(dot + 1);
    }
    return v;
}

}  // namespace cdm::config
