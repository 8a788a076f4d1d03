// The HTTP text of a page response as the runtime takes it: the reason phrase of a
// status, and the header block.
#pragma once

#include <string>
#include <vector>

#include "page/page_resolver.hpp"

namespace cdm::win {

// "OK", "No Content", "Internal Server Error"; empty for another status.
const wchar_t* reason_phrase(int status);

// "Name: value" lines joined by CRLF.
std::wstring header_block(const std::vector<base::Header>& headers);

}  // namespace cdm::win
