// What every object of the stand-in runtime shares: the log, text conversion and
// escaping, the settings read from the environment, the UI thread and the queue that
// runs work later on it, and the counting of the objects handed to the host.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/windows/com.hpp"
#include "platform/windows/webview2.hpp"
#include "text/utf.hpp"

namespace cdm::standin {

using cdm::win::ComObject;
using cdm::win::ComPtr;
using cdm::win::make_com;

// UTF-16 as UTF-8, by the core's conversion.
inline std::string narrow(std::wstring_view w) {
    return cdm::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// UTF-8 as UTF-16, by the core's conversion (ill-formed input becomes U+FFFD).
inline std::wstring widen(std::string_view s) {
    const auto utf16 = cdm::text::utf8_to_utf16(cdm::text::to_utf8_lossy(s));
    return utf16 ? std::wstring(utf16->begin(), utf16->end()) : std::wstring();
}

inline std::string env(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (n == 0 || n >= 32768) return {};
    return narrow(std::wstring_view(buffer, n));
}

inline bool env_set(const wchar_t* name) { return GetEnvironmentVariableW(name, nullptr, 0) > 0; }

// Control characters, backslashes and non-ASCII bytes escaped, so a record stays on
// one line.
inline std::string escape(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

inline void log(const std::string& record) {
    const std::string path = env(L"CDM_STANDIN_LOG");
    if (path.empty()) return;
    const std::wstring wide = widen(path);
    FILE* f = _wfopen(wide.c_str(), L"ab");
    if (!f) return;
    std::fwrite(record.data(), 1, record.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

inline HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((value.size() + 1) * sizeof(wchar_t)));
    std::memcpy(*out, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

// The thread the runtime's objects belong to: the host's UI thread, which made the
// first of them.
inline DWORD& ui_thread() {
    static DWORD id = 0;
    return id;
}

// The runtime's objects answer on the thread that made them only, as its documentation
// says: a call from another thread is recorded and refused with RPC_E_WRONG_THREAD.
inline bool off_ui_thread(const char* call) {
    if (ui_thread() == 0 || GetCurrentThreadId() == ui_thread()) return false;
    log(std::string("off the UI thread ") + call);
    return true;
}
#define CDM_UI_THREAD_ONLY(call) \
    if (::cdm::standin::off_ui_thread(call)) return RPC_E_WRONG_THREAD

// Runs work later on the thread that made the first object, as the runtime runs its
// callbacks: through a message-only window on that thread.
class Later {
public:
    static Later& get() {
        static Later later;
        return later;
    }
    void post(std::function<void()> work) {
        tasks_.push_back(std::move(work));
        PostMessageW(window_, WM_APP, 0, 0);
    }

private:
    Later() {
        ui_thread() = GetCurrentThreadId();
        WNDCLASSW cls{};
        cls.lpfnWndProc = proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"CdmWebView2StandIn";
        RegisterClassW(&cls);
        window_ =
            CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, cls.hInstance, nullptr);
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_APP) {
            auto& self = get();
            if (!self.tasks_.empty()) {
                auto task = std::move(self.tasks_.front());
                self.tasks_.pop_front();
                task();
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
};

// The objects handed to the host, by kind: how many are still referenced, and by how
// many references in all.
class Tally {
public:
    static Tally& get() {
        static Tally tally;
        return tally;
    }
    void made(const char* kind) { change(kind, 1, 1); }
    void add(const char* kind) { change(kind, 0, 1); }
    void release(const char* kind, bool last) { change(kind, last ? -1 : 0, -1); }
    void report() {
        AcquireSRWLockExclusive(&lock_);
        const auto counts = counts_;
        ReleaseSRWLockExclusive(&lock_);
        for (const auto& [kind, c] : counts)
            log("live " + kind + " objects=" + std::to_string(c.objects) + " refs=" + std::to_string(c.refs));
    }

private:
    struct Counts {
        long objects = 0, refs = 0;
    };
    void change(const char* kind, long objects, long refs) {
        AcquireSRWLockExclusive(&lock_);
        auto& c = counts_[kind];
        c.objects += objects;
        c.refs += refs;
        ReleaseSRWLockExclusive(&lock_);
    }
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::map<std::string, Counts> counts_;
};

// A stand-in object: counted in the tally under its kind. At its last release it lets
// go of what it holds (released()) but its memory stays, so that a release too many
// is recorded instead of touching freed memory.
template <class... Interfaces>
class Counted : public ComObject<Interfaces...> {
public:
    explicit Counted(const char* kind) : kind_(kind) { Tally::get().made(kind_); }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (refs_ == 0) log(std::string("add-ref after release ") + kind_);
        Tally::get().add(kind_);
        return ++refs_;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG held = refs_;
        do {
            if (held == 0) {
                log(std::string("over-release ") + kind_);
                return 0;
            }
        } while (!refs_.compare_exchange_weak(held, held - 1));
        Tally::get().release(kind_, held == 1);
        if (held == 1) released();
        return held - 1;
    }

protected:
    virtual void released() {}

private:
    const char* kind_;
    std::atomic<ULONG> refs_{1};
};

// The interfaces an older runtime does not have, by name, each with its id: those named
// in CDM_STANDIN_REFUSE (comma-separated) are refused by QueryInterface, as a runtime
// of a generation before them refuses them.
struct RefusableInterface {
    const char* name;
    IID id;
};
#define CDM_REFUSABLE(I) \
    RefusableInterface { #I, __uuidof(I) }
inline const RefusableInterface refusable_interfaces[] = {
    CDM_REFUSABLE(ICoreWebView2_4),           CDM_REFUSABLE(ICoreWebView2_11),
    CDM_REFUSABLE(ICoreWebView2Controller2),  CDM_REFUSABLE(ICoreWebView2Controller4),
    CDM_REFUSABLE(ICoreWebView2Settings3),    CDM_REFUSABLE(ICoreWebView2Settings5),
    CDM_REFUSABLE(ICoreWebView2Environment9), CDM_REFUSABLE(ICoreWebView2NavigationStartingEventArgs3),
    CDM_REFUSABLE(ICoreWebView2Frame2),       CDM_REFUSABLE(ICoreWebView2WebMessageReceivedEventArgs2),
};
#undef CDM_REFUSABLE

inline bool refused_interface(REFIID riid) {
    const std::string setting = "," + env(L"CDM_STANDIN_REFUSE") + ",";
    if (setting == ",,") return false;
    for (const auto& known : refusable_interfaces)
        if (IsEqualIID(riid, known.id) && setting.find("," + std::string(known.name) + ",") != std::string::npos) {
            log(std::string("refused interface ") + known.name);
            return true;
        }
    return false;
}

// QueryInterface for an object implementing the newest of a line of interfaces: it
// answers for each older one of the line too (Newest derives from them all), except
// those an older runtime would not have (refused_interface).
template <class Newest, class... Older>
HRESULT query_line(Newest* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (refused_interface(riid)) return E_NOINTERFACE;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Newest)) ||
        (... || IsEqualIID(riid, __uuidof(Older)))) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// A call the host has no business making.
inline HRESULT unexpected_call(const char* method) {
    log(std::string("unexpected call ") + method);
    return E_NOTIMPL;
}

// What CDM_STANDIN_FAULTS switches on.
inline bool fault(const char* name) {
    const std::string setting = "," + env(L"CDM_STANDIN_FAULTS") + ",";
    return setting.find("," + std::string(name) + ",") != std::string::npos;
}

// What CDM_STANDIN_FAIL makes fail, and its HRESULT; S_OK for any other.
inline HRESULT failure_for(const char* where) {
    const std::string setting = env(L"CDM_STANDIN_FAIL");
    const std::size_t space = setting.find(' ');
    if (space == std::string::npos || setting.compare(0, space, where) != 0) return S_OK;
    return static_cast<HRESULT>(std::strtoul(setting.c_str() + space + 1, nullptr, 0));
}

// The same for a call that fails only the first time it is made.
inline HRESULT first_failure_for(const char* where) {
    static std::map<std::string, bool> failed;
    const HRESULT hr = failure_for(where);
    if (FAILED(hr) && !failed[where]) {
        failed[where] = true;
        return hr;
    }
    return S_OK;
}

}  // namespace cdm::standin
