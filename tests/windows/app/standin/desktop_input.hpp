// The desktop around the window, as the stand-in plays it: a dialog of the host's
// watched from its creation to its end, and drags from another program through OLE.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <oleidl.h>

#include <functional>
#include <string>
#include <string_view>

#include "standin/support.hpp"

namespace cdm::standin {

// MODAL: a dialog owned by the main window made on the UI thread, then destroyed.
struct ModalWatch {
    HWND owner = nullptr;
    HWND dialog = nullptr;
    HHOOK hook = nullptr;
    std::function<void()> done;
};
inline ModalWatch& modal_watch() {
    static ModalWatch w;
    return w;
}
// A dialog (of the system's dialog class) of this thread that `owner` owns, or null.
inline HWND owned_window(HWND owner) {
    struct Search {
        HWND owner;
        HWND found = nullptr;
    } search{owner};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            wchar_t cls[16] = {};
            GetClassNameW(window, cls, 16);
            if (GetWindow(window, GW_OWNER) != s->owner || std::wstring_view(cls) != L"#32770") return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline LRESULT CALLBACK modal_hook(int code, WPARAM wp, LPARAM lp) {
    auto& w = modal_watch();
    const HHOOK hook = w.hook;
    if (code == HCBT_CREATEWND && !w.dialog) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lp)->lpcs;
        if (create->hwndParent == w.owner && !(create->style & WS_CHILD)) w.dialog = reinterpret_cast<HWND>(wp);
    } else if (code == HCBT_DESTROYWND && w.dialog && reinterpret_cast<HWND>(wp) == w.dialog) {
        log(std::string("modal closed") + (IsWindowEnabled(w.owner) ? "" : " owner-disabled"));
        UnhookWindowsHookEx(w.hook);
        auto done = std::move(w.done);
        w = ModalWatch{};
        if (done) Later::get().post(std::move(done));
    }
    return CallNextHookEx(hook, code, wp, lp);
}

// What DROP and DROPTEXT drag onto the window: a file list of one path, or text.
class DragData final : public ComObject<IDataObject> {
public:
    DragData(std::wstring content, bool file_list)
        : content_(std::move(content)), format_(file_list ? CF_HDROP : CF_UNICODETEXT) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_POINTER;
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        std::size_t header = format_ == CF_HDROP ? sizeof(DROPFILES) : 0;
        // The text and its NUL; a file list ends with a second NUL.
        const std::size_t chars = content_.size() + (format_ == CF_HDROP ? 2 : 1);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + chars * sizeof(wchar_t));
        if (!memory) return E_OUTOFMEMORY;
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        if (format_ == CF_HDROP) {
            auto* files = reinterpret_cast<DROPFILES*>(bytes);
            files->pFiles = sizeof(DROPFILES);
            files->fWide = TRUE;
        }
        std::memcpy(bytes + header, content_.c_str(), content_.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_POINTER;
        return format->cfFormat == format_ && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC format{format_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &format, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::wstring content_;
    CLIPFORMAT format_;
};

// The other program's side of the drag: the button is let go after a few moves.
class DragSource final : public ComObject<IDropSource> {
public:
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return ++asked_ < 4 ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    int asked_ = 0;
};

}  // namespace cdm::standin
