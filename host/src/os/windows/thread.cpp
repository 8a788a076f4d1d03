#include "os/thread.hpp"

#include "os/windows/win32.hpp"
// After windows.h.
#include <process.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "text/utf.hpp"

namespace cdm::os {
namespace {

struct Job {
    std::function<void()> work;
};

unsigned __stdcall thread_main(void* arg) {
    static_cast<Job*>(arg)->work();
    return 0;
}

// SetThreadDescription exists from Windows 10 1607 on (and not in every wine):
// looked up at run time, skipped where it is missing.
using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFn set_thread_description() {
    static const SetThreadDescriptionFn fn = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        FARPROC proc = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

void name_thread(HANDLE thread, const char* name) {
    const SetThreadDescriptionFn set = set_thread_description();
    if (set == nullptr || name == nullptr) return;
    const std::optional<std::u16string> utf16 = text::utf8_to_utf16(name);
    if (!utf16) return;
    const std::wstring wide(utf16->begin(), utf16->end());
    set(thread, wide.c_str());
}

}  // namespace

std::expected<void, std::string> run_on_own_thread(const char* name, std::size_t stack_bytes,
                                                   std::function<void()> work) {
    if (stack_bytes > UINT_MAX) return std::unexpected(std::string(std::strerror(EINVAL)));
    Job job{std::move(work)};
    // The size is the stack's reserve (what the thread may grow to), not its initial
    // commit; suspended until it has its name.
    errno = 0;
    _doserrno = 0;
    const std::uintptr_t created = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_main, &job,
                                                  CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (created == 0) {
        const unsigned long system_error = _doserrno;
        return std::unexpected(system_error != 0 ? win32::describe_error(system_error)
                                                 : std::string(std::strerror(errno)));
    }
    win32::KernelHandle thread(reinterpret_cast<HANDLE>(created));
    name_thread(thread.get(), name);
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        // It never ran: end it before `job` goes.
        const DWORD error = GetLastError();
        TerminateThread(thread.get(), 1);
        WaitForSingleObject(thread.get(), INFINITE);
        return std::unexpected(win32::describe_error(error));
    }
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace cdm::os
