#include <windows.h>

#include <chrono>

#include "text/utf.hpp"
#include "thread_facts.hpp"

namespace cdm::test {

ThreadFacts current_thread_facts(const std::string& expected_name) {
    ThreadFacts facts;
    facts.id = std::this_thread::get_id();
    // The reserve: the whole address range set aside for this thread's stack.
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    facts.stack = static_cast<std::size_t>(high - low);
    // Older systems lack thread descriptions; look the function up.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    for (int i = 0; get_description && i < 2000; ++i) {
        PWSTR wide = nullptr;
        if (SUCCEEDED(get_description(GetCurrentThread(), &wide)) && wide) {
            facts.name = text::utf16_to_utf8(reinterpret_cast<const char16_t*>(wide));
            LocalFree(wide);
        }
        if (facts.name == expected_name) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return facts;
}

}  // namespace cdm::test
