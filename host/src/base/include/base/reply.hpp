// A reply to a request of one of the host's URL schemes, as a shell sends it: its
// status, its headers in the order they are sent, its body. Page delivery and the
// transport both answer with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cdm::base {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

struct Reply {
    int status = 0;
    std::vector<Header> headers;  // in the order they are sent
    std::vector<std::uint8_t> body;
};

}  // namespace cdm::base
