/*
 * Turns a response's status and headers into the wide strings the web view takes.
 */
#include "platform/windows/http_text.hpp"

#include "os/windows/win32.hpp"

namespace cdm::win {

using os::win32::widen;

const wchar_t* reason_phrase(int status) {
    switch (status) {
        case 200: return L"OK";
        case 204: return L"No Content";
        case 500: return L"Internal Server Error";
        default: return L"";
    }
}

std::wstring header_block(const std::vector<base::Header>& headers) {
    std::string block;
    for (const auto& h : headers) {
        // Written before each header but the first, so the block has no trailing CRLF.
        if (!block.empty()) block += "\r\n";
        block += h.name + ": " + h.value;
    }
    return widen(block);
}

}  // namespace cdm::win
