// A stand-in for WebView2Loader.dll and the runtime behind it, for the tests only:
// it is built beside the test programs and never installed or shipped.
//
// It implements the interfaces the host calls, writes what the host asked for to a
// log, and plays page requests through the host's WebResourceRequested handler the
// way the runtime would: once the host navigates, the document request for that
// address, then every request of a play file, one at a time, each finished when the
// host completes its deferral. Then it closes the host's window.
//
// This file holds the runtime's objects; beside it: support.hpp (the log, text, the UI
// thread's queue, object counts), refused_calls.hpp (the calls the host must never
// make), play_file.* (reading the play file), desktop_input.hpp (dialogs and OLE drags).
//
// Set by the test, in the environment:
//   CDM_STANDIN_LOG      the log file (UTF-8, one record per line, see log())
//   CDM_STANDIN_PLAY     the play file: one request per line,
//                        "<method> <url> <Origin header or -> <body>", the body with
//                        \n for a line feed and @KEY@ for the call key found in the
//                        document-creation script; a method written "&POST" does not
//                        wait for its response before the next line; the line "CLOSE"
//                        closes the window at once; "NAVIGATE <url>" and
//                        "NEWWINDOW <url>" raise NavigationStarting and
//                        NewWindowRequested; "DPI <dpi> <left> <top> <right> <bottom>"
//                        sends the window WM_DPICHANGED with that DPI and suggested
//                        rectangle; "THEME <0|1|absent>" sets the user's
//                        AppsUseLightTheme and broadcasts WM_SETTINGCHANGE
//                        "ImmersiveColorSet", as switching the app mode does;
//                        "LOAD <file name>" loads a DLL by name as the host's process
//                        would, and records whether one was found;
//                        "NAVIGATE <url> <kind>" gives the navigation's kind
//                        (new-document when not given, back-forward, reload);
//                        "MESSAGE <source url> <text>" posts the text to the host's
//                        WebMessageReceived as a page's script does with
//                        window.chrome.webview.postMessage, from a document at that
//                        address (\n, @KEY@ and \xHH, a character U+00HH, in the
//                        text), and goes on at once; "ANSWERS <n>" waits until the
//                        host has posted n messages in all (PostWebMessageAsString);
//                        "PROCESSFAILED <kind>" raises ProcessFailed (render-exited,
//                        render-unresponsive, browser-exited, gpu-exited,
//                        frame-render-exited); for a process that ended (render-exited,
//                        browser-exited) it goes on only when the host reloads the
//                        page or makes a new web view, for any other kind at once (a
//                        reload the host makes in answer to render-unresponsive puts
//                        the page's document request next); "FRAME <n> <url>" raises
//                        FrameCreated for a frame numbered n showing that address,
//                        "FRAMEMESSAGE <n> <text>" posts the text from that frame to
//                        the frame's own WebMessageReceived (as MESSAGE does), and
//                        "FRAMEGONE <n>" raises the frame's Destroyed; "ALERT <text>",
//                        "CONFIRM <text>" and "PROMPT <text>" raise ScriptDialogOpening
//                        of that kind with the text (as window.alert and the others do
//                        where the runtime's own dialogs are off) and go on once the
//                        host completes its deferral (or its handler returns without
//                        one), recording "script-dialog <kind> accepted=<0|1>";
//                        "&ALERT <text>" goes on at once instead, so that the lines
//                        after it are raised while the host's dialog is open;
//                        "CONTEXTMENU <editable 0|1> <selection 0|1> <items>" raises
//                        ContextMenuRequested with the runtime's menu, its items'
//                        names comma-separated ("-" a separator, ">name" a submenu),
//                        and records what the host left: "context-menu handled=<0|1>
//                        items=<names>" (an item the host added by its label), once the
//                        host completes its deferral; " select=<label>" after the items
//                        then selects the host's item of that label;
//                        "KEY ctrl+<letter>" raises the controller's AcceleratorKeyPressed
//                        for the key's press and release with Ctrl held, recording
//                        "accelerator <letter> <down|up> handled=<0|1>";
//                        "SCRIPTRESULT <json>" is the result of the host's next
//                        ExecuteScript (null when none is queued); every ExecuteScript
//                        is recorded as "execute-script <n> <script>" (escaped);
//                        "SCRIPTS <n>" waits until the host has run n scripts in all;
//                        "PAUSE <ms>" goes on after that many milliseconds;
//                        "HANG <count> <ms>" raises ProcessFailed render-unresponsive
//                        <count> times, <ms> apart, as the runtime does while a page
//                        stays busy;
//                        "MODAL" waits until a dialog owned by the main window has been
//                        made (or one open already) and destroyed again, recording
//                        "modal closed";
//                        "DROP <path>" and "DROPTEXT <text>" drag a file list of that
//                        path (several, |-separated), or that text, from outside onto
//                        the middle of the window through OLE (DoDragDrop), recording
//                        "drop effect=<n>"; there it meets the runtime's own child
//                        window (see ViewDrop), as on Windows; "DROPPOST <source url>
//                        <text>" is what the document's script posts, from that
//                        address and with the dropped items' handles, when it catches
//                        a drop (escaped as MESSAGE's text)
//   CDM_STANDIN_VERSION  the version the loader reports; "none" for no runtime
//   CDM_STANDIN_FAIL     "<where> <HRESULT>": that call fails with that HRESULT;
//                        where is "environment-call" (the loader's export returns it),
//                        "environment" (its completion handler gets it), "controller-call"
//                        or "controller" (the same for CreateCoreWebView2Controller),
//                        "deferral" (every GetDeferral of a request returns it);
//                        "post-message" (the first PostWebMessageAsString of the top
//                        document returns it, recording "refused-answer <text>") and
//                        "response" (the first put_Response returns it, recording
//                        "response refused")
//   CDM_STANDIN_REFUSE   interfaces of newer runtimes, comma-separated (the names in
//                        support.hpp's refusable_interfaces), that QueryInterface refuses
//                        as a runtime of an older generation does, recording
//                        "refused interface <name>"
//   CDM_STANDIN_FAULTS   faults of the runtime's own that users of it report, applied to
//                        every POST of the play file, comma-separated:
//                        "empty-cross-origin-body" (a POST to another origin arrives
//                        without its body), "preflight" (a POST to another origin is
//                        preceded by an OPTIONS request of its own), "no-origin" (the
//                        Origin header is missing)
//
// A play-file request may start with "context=<name>", its resource context (document,
// stylesheet, image, media, font, script, xml_http_request, fetch, other...); fetch when
// not given. The document request of a navigation is a document. A request reaches the
// host's handler only through a filter whose address pattern and context both match.
//
// The host's own Navigate raises NavigationStarting (not user-initiated) before the
// document is requested; cancelled, the page is never loaded ("page not loaded") and
// the window is closed. A Navigate while a script added for document creation has not
// been completed yet is recorded ("navigate before script N completed").
//
// Messages the host posts are recorded as "answer <text>" (escaped as the bodies are),
// to a frame as "frame-answer <n> <text>";
// the top document is numbered anew by every navigation that loads (ContentLoading is
// raised then), and an answer whose callback id is of a call from a document replaced
// since is recorded as "answer to a replaced document <text>": it reaches a document
// that did not make the call. "REPLACINGMESSAGE <source url> <text>" posts as MESSAGE
// does and, before anything else reaches the UI thread, reloads the page as the user
// would (a new document; the play goes on with its document request). Reload records "reload" and loads the current
// page again, with NavigationStarting first.
//
// Every object handed to the host is counted by kind. Released once too often, it
// records "over-release <kind>" (objects are never freed, so that such a call is seen
// rather than crashing); when the play file is done ("played all"), one record per
// kind gives the objects still referenced and their references:
// "live <kind> objects=<n> refs=<n>". A second Complete on a deferral records
// "deferral completed twice"; a response the environment did not make, given to
// put_Response, "foreign response". The runtime's objects are the UI thread's: every
// method called on another thread records "off the UI thread <method>" and returns
// RPC_E_WRONG_THREAD, as the runtime's do. Each request whose deferral the host took
// records "deferral <n> taken".
//
// The settings the host gives are recorded as "settings <Name>=<0|1>" (those of
// ICoreWebView2Settings to ICoreWebView2Settings5), the controller's default background
// as "default-background argb=<aarrggbb>", and with the controller's parent window its
// class's background as "parent-background <rrggbb>" (or "system-<n>", "none").
//
// Loaded into the host's process, it also records the host's DwmSetWindowAttribute and
// DwmExtendFrameIntoClientArea calls (passed on to the system's) and its
// SetWindowDisplayAffinity calls ("display-affinity 0x<n>", not passed on): the
// executable's imports of those functions are pointed at recorders when this DLL is
// loaded, before the host makes its window. With the controller's parent window come
// its styles ("parent-style") and its label, close command and maximized state
// ("parent-state"); a user agent the host sets is "settings UserAgent=<text>".
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/com.hpp"
#include "platform/windows/webview2.hpp"
#include "standin/desktop_input.hpp"
#include "standin/play_file.hpp"
#include "standin/refused_calls.hpp"
#include "standin/support.hpp"

// Implemented by the responses this stand-in's environment makes, and by nothing else:
// put_Response tells its own responses from foreign objects by asking for it.
struct IStandInResponse : public IUnknown {};
__CRT_UUID_DECL(IStandInResponse, 0x6d3c1f0a, 0x52b4, 0x4c1e, 0x9a, 0x07, 0x3e, 0x81, 0xd2, 0x4b, 0x90, 0x5f)

using namespace cdm::win;
using namespace cdm::standin;

namespace {

// The settings as far as ICoreWebView2Settings5 declares them, each Boolean recorded
// when the host sets it ("settings <Name>=<0|1>").
class Settings final : public Counted<ICoreWebView2Settings5> {
public:
    Settings() : Counted("Settings") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2Settings5, ICoreWebView2Settings, ICoreWebView2Settings2, ICoreWebView2Settings3,
                          ICoreWebView2Settings4>(this, riid, out);
    }
#define CDM_BOOL_PROPERTY(Name)                                    \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* v) override {       \
        CDM_UI_THREAD_ONLY("get_" #Name);                          \
        if (!v) return E_POINTER;                                  \
        *v = Name##_;                                              \
        return S_OK;                                               \
    }                                                              \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL v) override {        \
        CDM_UI_THREAD_ONLY("put_" #Name);                          \
        Name##_ = v;                                               \
        log(std::string("settings " #Name "=") + (v ? "1" : "0")); \
        return S_OK;                                               \
    }                                                              \
    BOOL Name##_ = TRUE;
    CDM_BOOL_PROPERTY(IsScriptEnabled)
    CDM_BOOL_PROPERTY(IsWebMessageEnabled)
    CDM_BOOL_PROPERTY(AreDefaultScriptDialogsEnabled)
    CDM_BOOL_PROPERTY(IsStatusBarEnabled)
    CDM_BOOL_PROPERTY(AreDevToolsEnabled)
    CDM_BOOL_PROPERTY(AreDefaultContextMenusEnabled)
    CDM_BOOL_PROPERTY(AreHostObjectsAllowed)
    CDM_BOOL_PROPERTY(IsZoomControlEnabled)
    CDM_BOOL_PROPERTY(IsBuiltInErrorPageEnabled)
    CDM_BOOL_PROPERTY(AreBrowserAcceleratorKeysEnabled)
    CDM_BOOL_PROPERTY(IsPasswordAutosaveEnabled)
    CDM_BOOL_PROPERTY(IsGeneralAutofillEnabled)
    CDM_BOOL_PROPERTY(IsPinchZoomEnabled)
#undef CDM_BOOL_PROPERTY
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("get_UserAgent");
        return copy_out(user_agent_, value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        CDM_UI_THREAD_ONLY("put_UserAgent");
        user_agent_ = value ? value : L"";
        log("settings UserAgent=" + narrow(user_agent_));
        return S_OK;
    }

private:
    std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/120.0.2210.91";
};

class RequestHeaders final : public Counted<ICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(std::string origin) : Counted("RequestHeaders"), origin_(std::move(origin)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("GetHeader");
        if (!name || !value) return E_POINTER;
        *value = nullptr;
        if (_wcsicmp(name, L"Origin") == 0 && !origin_.empty()) return copy_out(widen(origin_), value);
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
        CDM_UI_THREAD_ONLY("GetHeaders");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
        CDM_UI_THREAD_ONLY("Contains");
        if (!name || !contains) return E_POINTER;
        *contains = _wcsicmp(name, L"Origin") == 0 && !origin_.empty();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override {
        CDM_UI_THREAD_ONLY("SetHeader");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("RemoveHeader");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator**) override {
        CDM_UI_THREAD_ONLY("GetIterator");
        return E_NOTIMPL;
    }

private:
    std::string origin_;
};

class Request final : public Counted<ICoreWebView2WebResourceRequest> {
public:
    Request(std::string method, std::string uri, std::string origin, std::string body)
        : Counted("Request"),
          method_(std::move(method)),
          uri_(std::move(uri)),
          origin_(std::move(origin)),
          body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CDM_UI_THREAD_ONLY("get_Uri");
        return copy_out(widen(uri_), uri);
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("put_Uri");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        CDM_UI_THREAD_ONLY("get_Method");
        return copy_out(widen(method_), method);
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("put_Method");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        CDM_UI_THREAD_ONLY("get_Content");
        if (!content) return E_POINTER;
        *content = body_.empty() ? nullptr
                                 : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()),
                                                     static_cast<UINT>(body_.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override {
        CDM_UI_THREAD_ONLY("put_Content");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        CDM_UI_THREAD_ONLY("get_Headers");
        if (!headers) return E_POINTER;
        *headers = new RequestHeaders(origin_);
        return S_OK;
    }

private:
    std::string method_, uri_, origin_, body_;
};

class Response final : public Counted<ICoreWebView2WebResourceResponse, IStandInResponse> {
public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : Counted("Response"),
          content_(ComPtr<IStream>::share(content)),
          status_(status),
          reason_(std::move(reason)),
          headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        CDM_UI_THREAD_ONLY("get_Content");
        if (!content) return E_POINTER;
        *content = ComPtr<IStream>(content_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        CDM_UI_THREAD_ONLY("put_Content");
        content_ = ComPtr<IStream>::share(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
        CDM_UI_THREAD_ONLY("get_Headers");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override {
        CDM_UI_THREAD_ONLY("get_StatusCode");
        if (!status) return E_POINTER;
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        CDM_UI_THREAD_ONLY("put_StatusCode");
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        CDM_UI_THREAD_ONLY("get_ReasonPhrase");
        return copy_out(reason_, reason);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        CDM_UI_THREAD_ONLY("put_ReasonPhrase");
        reason_ = reason ? reason : L"";
        return S_OK;
    }
    const std::wstring& headers() const { return headers_; }

private:
    void released() override { content_.reset(); }

    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

class Deferral final : public Counted<ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> done) : Counted("Deferral"), done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        CDM_UI_THREAD_ONLY("Complete");
        if (!done_) {
            log("deferral completed twice");
            return E_UNEXPECTED;
        }
        auto done = std::move(done_);
        done_ = nullptr;
        done();
        return S_OK;
    }

private:
    void released() override { done_ = nullptr; }

    std::function<void()> done_;
};

class RequestArgs final : public Counted<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    RequestArgs(ComPtr<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, std::function<void()> done)
        : Counted("RequestArgs"), request_(std::move(request)), context_(context), done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        CDM_UI_THREAD_ONLY("get_Request");
        if (!request) return E_POINTER;
        *request = ComPtr<Request>(request_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        CDM_UI_THREAD_ONLY("get_Response");
        if (!response) return E_POINTER;
        *response = ComPtr<Response>(response_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        CDM_UI_THREAD_ONLY("put_Response");
        // Only responses made by this environment are accepted, as by the runtime.
        if (!response) return E_INVALIDARG;
        if (const HRESULT hr = first_failure_for("response"); FAILED(hr)) {
            log("response refused");
            return hr;
        }
        ComPtr<IStandInResponse> own;
        if (FAILED(response->QueryInterface(__uuidof(IStandInResponse), reinterpret_cast<void**>(own.put()))) || !own) {
            log("foreign response");
            return E_INVALIDARG;
        }
        response_ = ComPtr<Response>::share(static_cast<Response*>(response));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CDM_UI_THREAD_ONLY("GetDeferral");
        if (!deferral) return E_POINTER;
        *deferral = nullptr;
        if (const HRESULT hr = failure_for("deferral"); FAILED(hr)) {
            log("deferral failed");
            return hr;
        }
        deferred_ = true;
        *deferral = new Deferral(done_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        CDM_UI_THREAD_ONLY("get_ResourceContext");
        if (!context) return E_POINTER;
        *context = context_;
        return S_OK;
    }
    bool deferred() const { return deferred_; }
    Response* response() const { return response_.get(); }

private:
    void released() override {
        request_.reset();
        response_.reset();
        done_ = nullptr;
    }

    ComPtr<Request> request_;
    ComPtr<Response> response_;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
    std::function<void()> done_;
    bool deferred_ = false;
};

class NavigationArgs final : public Counted<ICoreWebView2NavigationStartingEventArgs3> {
public:
    NavigationArgs(std::string uri, bool user_initiated, UINT64 id, COREWEBVIEW2_NAVIGATION_KIND kind)
        : Counted("NavigationArgs"), uri_(std::move(uri)), user_initiated_(user_initiated), id_(id), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2NavigationStartingEventArgs3, ICoreWebView2NavigationStartingEventArgs,
                          ICoreWebView2NavigationStartingEventArgs2>(this, riid, out);
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalAllowedFrameAncestors(LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("get_AdditionalAllowedFrameAncestors");
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalAllowedFrameAncestors(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("put_AdditionalAllowedFrameAncestors");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* kind) override {
        CDM_UI_THREAD_ONLY("get_NavigationKind");
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CDM_UI_THREAD_ONLY("get_Uri");
        return copy_out(widen(uri_), uri);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_IsUserInitiated");
        if (!v) return E_POINTER;
        *v = user_initiated_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_IsRedirected");
        if (!v) return E_POINTER;
        *v = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        CDM_UI_THREAD_ONLY("get_RequestHeaders");
        if (!headers) return E_POINTER;
        *headers = new RequestHeaders("");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_Cancel");
        if (!v) return E_POINTER;
        *v = cancel_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
        CDM_UI_THREAD_ONLY("put_Cancel");
        cancel_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        CDM_UI_THREAD_ONLY("get_NavigationId");
        if (!id) return E_POINTER;
        *id = id_;
        return S_OK;
    }
    BOOL cancel() const { return cancel_; }

private:
    std::string uri_;
    bool user_initiated_;
    UINT64 id_;
    COREWEBVIEW2_NAVIGATION_KIND kind_;
    BOOL cancel_ = FALSE;
};

// A file or folder handed to the host with a message: the runtime's handle of what the
// page's script was given in a drop (postMessageWithAdditionalObjects).
class FileHandle final : public Counted<ICoreWebView2FileSystemHandle> {
public:
    explicit FileHandle(std::wstring path) : Counted("FileHandle"), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND* kind) override {
        CDM_UI_THREAD_ONLY("get_Kind");
        if (!kind) return E_POINTER;
        const DWORD attributes = GetFileAttributesW(path_.c_str());
        *kind = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_DIRECTORY
                    : COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_FILE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override {
        CDM_UI_THREAD_ONLY("get_Path");
        return copy_out(path_, path);
    }
    HRESULT STDMETHODCALLTYPE get_Permission(COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION* permission) override {
        CDM_UI_THREAD_ONLY("get_Permission");
        if (!permission) return E_POINTER;
        *permission = COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_ONLY;
        return S_OK;
    }

private:
    std::wstring path_;
};

class ObjectList final : public Counted<ICoreWebView2ObjectCollectionView> {
public:
    explicit ObjectList(std::vector<ComPtr<IUnknown>> objects) : Counted("ObjectList"), objects_(std::move(objects)) {}
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
        CDM_UI_THREAD_ONLY("get_Count");
        if (!count) return E_POINTER;
        *count = static_cast<UINT32>(objects_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
        CDM_UI_THREAD_ONLY("GetValueAtIndex");
        if (!value) return E_POINTER;
        *value = nullptr;
        if (index >= objects_.size()) return E_INVALIDARG;
        *value = ComPtr<IUnknown>(objects_[index]).detach();
        return S_OK;
    }

private:
    void released() override { objects_.clear(); }
    std::vector<ComPtr<IUnknown>> objects_;
};

class MessageArgs final : public Counted<ICoreWebView2WebMessageReceivedEventArgs2> {
public:
    MessageArgs(std::string source, std::wstring message, std::vector<ComPtr<IUnknown>> objects = {})
        : Counted("MessageArgs"),
          source_(std::move(source)),
          message_(std::move(message)),
          objects_(std::move(objects)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2WebMessageReceivedEventArgs2, ICoreWebView2WebMessageReceivedEventArgs>(
            this, riid, out);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        CDM_UI_THREAD_ONLY("get_Source");
        return copy_out(widen(source_), source);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        CDM_UI_THREAD_ONLY("get_WebMessageAsJson");
        // A string message, as JSON: quoted, with quote, backslash and controls escaped.
        std::wstring out = L"\"";
        for (wchar_t c : message_) {
            if (c == L'"' || c == L'\\') {
                out += L'\\';
                out += c;
            } else if (c < 0x20) {
                wchar_t hex[8];
                swprintf(hex, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += hex;
            } else {
                out += c;
            }
        }
        out += L'"';
        return copy_out(out, json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        CDM_UI_THREAD_ONLY("TryGetWebMessageAsString");
        return copy_out(message_, text);
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) override {
        CDM_UI_THREAD_ONLY("get_AdditionalObjects");
        if (!objects) return E_POINTER;
        *objects = make_com<ObjectList>(objects_).detach();
        return S_OK;
    }

private:
    void released() override { objects_.clear(); }
    std::string source_;
    std::wstring message_;
    std::vector<ComPtr<IUnknown>> objects_;
};

class ScriptDialogArgs final : public Counted<ICoreWebView2ScriptDialogOpeningEventArgs> {
public:
    ScriptDialogArgs(std::string uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                     std::function<void()> done)
        : Counted("ScriptDialogArgs"),
          uri_(std::move(uri)),
          kind_(kind),
          message_(std::move(message)),
          done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CDM_UI_THREAD_ONLY("get_Uri");
        return copy_out(widen(uri_), uri);
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
        CDM_UI_THREAD_ONLY("get_Kind");
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
        CDM_UI_THREAD_ONLY("get_Message");
        return copy_out(message_, message);
    }
    HRESULT STDMETHODCALLTYPE Accept() override {
        CDM_UI_THREAD_ONLY("Accept");
        accepted_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultText(LPWSTR* text) override {
        CDM_UI_THREAD_ONLY("get_DefaultText");
        return copy_out(L"", text);
    }
    HRESULT STDMETHODCALLTYPE get_ResultText(LPWSTR* text) override {
        CDM_UI_THREAD_ONLY("get_ResultText");
        return copy_out(result_, text);
    }
    HRESULT STDMETHODCALLTYPE put_ResultText(LPCWSTR text) override {
        CDM_UI_THREAD_ONLY("put_ResultText");
        result_ = text ? text : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CDM_UI_THREAD_ONLY("GetDeferral");
        if (!deferral) return E_POINTER;
        deferred_ = true;
        *deferral = new Deferral(done_);
        return S_OK;
    }
    bool accepted() const { return accepted_; }
    bool deferred() const { return deferred_; }

private:
    void released() override { done_ = nullptr; }

    std::string uri_;
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
    std::wstring message_;
    std::wstring result_;
    std::function<void()> done_;
    bool accepted_ = false;
    bool deferred_ = false;
};

class MenuItem final : public Counted<ICoreWebView2ContextMenuItem> {
public:
    MenuItem(std::wstring name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind)
        : Counted("MenuItem"), name_(name), label_(std::move(name)), kind_(kind) {}
    // An item the host made (CreateContextMenuItem): named "custom", shown by its label.
    MenuItem(std::wstring label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind, bool)
        : Counted("MenuItem"), name_(L"custom"), label_(std::move(label)), kind_(kind), custom_(true) {}
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("get_Name");
        return copy_out(name_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("get_Label");
        return copy_out(label_, value);
    }
    HRESULT STDMETHODCALLTYPE get_CommandId(INT32* value) override {
        CDM_UI_THREAD_ONLY("get_CommandId");
        if (!value) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR* value) override {
        CDM_UI_THREAD_ONLY("get_ShortcutKeyDescription");
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE get_Icon(IStream** value) override {
        CDM_UI_THREAD_ONLY("get_Icon");
        if (!value) return E_POINTER;
        *value = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* value) override {
        CDM_UI_THREAD_ONLY("get_Kind");
        if (!value) return E_POINTER;
        *value = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL) override {
        CDM_UI_THREAD_ONLY("put_IsEnabled");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* value) override {
        CDM_UI_THREAD_ONLY("get_IsEnabled");
        if (!value) return E_POINTER;
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) override {
        CDM_UI_THREAD_ONLY("put_IsChecked");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL* value) override {
        CDM_UI_THREAD_ONLY("get_IsChecked");
        if (!value) return E_POINTER;
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** value) override {
        CDM_UI_THREAD_ONLY("get_Children");
        if (!value) return E_POINTER;
        *value = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_CustomItemSelected");
        if (!handler || !token) return E_POINTER;
        if (!custom_) return E_NOTIMPL;
        selected_.push_back(ComPtr<ICoreWebView2CustomItemSelectedEventHandler>::share(handler));
        token->value = static_cast<INT64>(selected_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_CustomItemSelected");
        return E_NOTIMPL;
    }
    // What the menu shows for it in the records: the runtime's name, the host's label.
    const std::wstring& name() const { return custom_ ? label_ : name_; }
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind() const { return kind_; }
    // The user picks it.
    void select() {
        auto handlers = selected_;
        for (const auto& h : handlers) h->Invoke(this, nullptr);
    }

private:
    void released() override { selected_.clear(); }
    std::wstring name_, label_;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
    bool custom_ = false;
    std::vector<ComPtr<ICoreWebView2CustomItemSelectedEventHandler>> selected_;
};

class MenuItems final : public Counted<ICoreWebView2ContextMenuItemCollection> {
public:
    MenuItems() : Counted("MenuItems") {}
    HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) override {
        CDM_UI_THREAD_ONLY("get_Count");
        if (!value) return E_POINTER;
        *value = static_cast<UINT32>(items_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** value) override {
        CDM_UI_THREAD_ONLY("GetValueAtIndex");
        if (!value) return E_POINTER;
        *value = nullptr;
        if (index >= items_.size()) return E_INVALIDARG;
        *value = ComPtr<MenuItem>(items_[index]).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
        CDM_UI_THREAD_ONLY("RemoveValueAtIndex");
        if (index >= items_.size()) return E_INVALIDARG;
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) override {
        CDM_UI_THREAD_ONLY("InsertValueAtIndex");
        // Only items of this runtime's making belong in its menus.
        auto* own = dynamic_cast<MenuItem*>(item);
        if (!own || index > items_.size()) return E_INVALIDARG;
        items_.insert(items_.begin() + index, ComPtr<MenuItem>::share(own));
        return S_OK;
    }
    std::vector<ComPtr<MenuItem>>& items() { return items_; }

private:
    void released() override { items_.clear(); }
    std::vector<ComPtr<MenuItem>> items_;
};

class MenuTarget final : public Counted<ICoreWebView2ContextMenuTarget> {
public:
    MenuTarget(bool editable, bool selection) : Counted("MenuTarget"), editable_(editable), selection_(selection) {}
#define CDM_FLAG(Name, value)                                \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* v) override { \
        CDM_UI_THREAD_ONLY("get_" #Name);                    \
        if (!v) return E_POINTER;                            \
        *v = (value) ? TRUE : FALSE;                         \
        return S_OK;                                         \
    }
    CDM_FLAG(IsEditable, editable_)
    CDM_FLAG(IsRequestedForMainFrame, true)
    CDM_FLAG(HasLinkUri, false)
    CDM_FLAG(HasLinkText, false)
    CDM_FLAG(HasSourceUri, false)
    CDM_FLAG(HasSelection, selection_)
#undef CDM_FLAG
    HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* v) override {
        CDM_UI_THREAD_ONLY("get_Kind");
        if (!v) return E_POINTER;
        *v = selection_ ? COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT
                        : COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_PageUri");
        return copy_out(L"", v);
    }
    HRESULT STDMETHODCALLTYPE get_FrameUri(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_FrameUri");
        return copy_out(L"", v);
    }
    HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_LinkUri");
        return copy_out(L"", v);
    }
    HRESULT STDMETHODCALLTYPE get_LinkText(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_LinkText");
        return copy_out(L"", v);
    }
    HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_SourceUri");
        return copy_out(L"", v);
    }
    HRESULT STDMETHODCALLTYPE get_SelectionText(LPWSTR* v) override {
        CDM_UI_THREAD_ONLY("get_SelectionText");
        return copy_out(L"", v);
    }

private:
    bool editable_, selection_;
};

class MenuArgs final : public Counted<ICoreWebView2ContextMenuRequestedEventArgs> {
public:
    MenuArgs(ComPtr<MenuItems> items, ComPtr<MenuTarget> target, std::function<void()> done)
        : Counted("MenuArgs"), items_(std::move(items)), target_(std::move(target)), done_(std::move(done)) {}
    HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** value) override {
        CDM_UI_THREAD_ONLY("get_MenuItems");
        if (!value) return E_POINTER;
        *value = ComPtr<MenuItems>(items_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** value) override {
        CDM_UI_THREAD_ONLY("get_ContextMenuTarget");
        if (!value) return E_POINTER;
        *value = ComPtr<MenuTarget>(target_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Location(POINT* value) override {
        CDM_UI_THREAD_ONLY("get_Location");
        if (!value) return E_POINTER;
        *value = POINT{100, 100};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SelectedCommandId(INT32) override {
        CDM_UI_THREAD_ONLY("put_SelectedCommandId");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SelectedCommandId(INT32* value) override {
        CDM_UI_THREAD_ONLY("get_SelectedCommandId");
        if (!value) return E_POINTER;
        *value = -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        CDM_UI_THREAD_ONLY("put_Handled");
        handled_ = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        CDM_UI_THREAD_ONLY("get_Handled");
        if (!value) return E_POINTER;
        *value = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        CDM_UI_THREAD_ONLY("GetDeferral");
        if (!deferral) return E_POINTER;
        deferred_ = true;
        *deferral = new Deferral(done_);
        return S_OK;
    }
    BOOL handled() const { return handled_; }
    bool deferred() const { return deferred_; }

private:
    void released() override {
        items_.reset();
        target_.reset();
        done_ = nullptr;
    }
    ComPtr<MenuItems> items_;
    ComPtr<MenuTarget> target_;
    std::function<void()> done_;
    BOOL handled_ = FALSE;
    bool deferred_ = false;
};

class ContentLoadingArgs final : public Counted<ICoreWebView2ContentLoadingEventArgs> {
public:
    explicit ContentLoadingArgs(UINT64 navigation) : Counted("ContentLoadingArgs"), navigation_(navigation) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
        CDM_UI_THREAD_ONLY("get_IsErrorPage");
        if (!error_page) return E_POINTER;
        *error_page = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
        CDM_UI_THREAD_ONLY("get_NavigationId");
        if (!id) return E_POINTER;
        *id = navigation_;
        return S_OK;
    }

private:
    UINT64 navigation_;
};

class ProcessFailedArgs final : public Counted<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : Counted("ProcessFailedArgs"), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        CDM_UI_THREAD_ONLY("get_ProcessFailedKind");
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NewWindowArgs final : public Counted<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::string uri) : Counted("NewWindowArgs"), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        CDM_UI_THREAD_ONLY("get_Uri");
        return copy_out(widen(uri_), uri);
    }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        CDM_UI_THREAD_ONLY("put_NewWindow");
        new_window_ = window != nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        CDM_UI_THREAD_ONLY("get_NewWindow");
        if (!window) return E_POINTER;
        *window = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
        CDM_UI_THREAD_ONLY("put_Handled");
        handled_ = v;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_Handled");
        if (!v) return E_POINTER;
        *v = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_IsUserInitiated");
        if (!v) return E_POINTER;
        *v = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override {
        CDM_UI_THREAD_ONLY("GetDeferral");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
        CDM_UI_THREAD_ONLY("get_WindowFeatures");
        return E_NOTIMPL;
    }
    BOOL handled() const { return handled_; }
    bool new_window() const { return new_window_; }

private:
    std::string uri_;
    BOOL handled_ = FALSE;
    bool new_window_ = false;
};

using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
DwmSetWindowAttributeFn system_dwm_set_window_attribute = nullptr;
using DwmExtendFrameFn = HRESULT(WINAPI*)(HWND, const MARGINS*);
DwmExtendFrameFn system_dwm_extend_frame = nullptr;
using SetDisplayAffinityFn = BOOL(WINAPI*)(HWND, DWORD);
SetDisplayAffinityFn system_set_display_affinity = nullptr;

HRESULT WINAPI recorded_dwm_set_window_attribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size) {
    const HRESULT hr = system_dwm_set_window_attribute(hwnd, attribute, value, size);
    const std::string shown =
        value && size == sizeof(BOOL) ? std::to_string(*static_cast<const BOOL*>(value)) : std::string("-");
    log("dwm-attribute " + std::to_string(attribute) + " value=" + shown +
        " result=" + (SUCCEEDED(hr) ? "ok" : "failed"));
    return hr;
}

HRESULT WINAPI recorded_dwm_extend_frame(HWND hwnd, const MARGINS* margins) {
    const HRESULT hr = system_dwm_extend_frame(hwnd, margins);
    if (margins)
        log("dwm-extend-frame " + std::to_string(margins->cxLeftWidth) + "," + std::to_string(margins->cxRightWidth) +
            "," + std::to_string(margins->cyTopHeight) + "," + std::to_string(margins->cyBottomHeight));
    return hr;
}

// Recorded, not passed on: wine does not implement it.
BOOL WINAPI recorded_set_display_affinity(HWND, DWORD affinity) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02lx", static_cast<unsigned long>(affinity));
    log(std::string("display-affinity ") + text);
    return TRUE;
}

// Points the executable's import of `function` from `dll` at `recorder`, keeping the
// system's in `system`.
template <class Fn>
void record_import(const char* dll_name, const char* function, Fn recorder, Fn& system) {
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
        if (_stricmp(reinterpret_cast<const char*>(base + dll->Name), dll_name) != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) return;
            system = reinterpret_cast<Fn>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(recorder);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return;
        }
    }
}

// The host's DWM and display-affinity calls, recorded.
void record_dwm_attributes() {
    record_import("dwmapi.dll", "DwmSetWindowAttribute", &recorded_dwm_set_window_attribute,
                  system_dwm_set_window_attribute);
    record_import("dwmapi.dll", "DwmExtendFrameIntoClientArea", &recorded_dwm_extend_frame, system_dwm_extend_frame);
    record_import("user32.dll", "SetWindowDisplayAffinity", &recorded_set_display_affinity,
                  system_set_display_affinity);
}

constexpr const wchar_t* personalize_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct Filter {
    std::string pattern;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

// The play file's lines still to play, shared by every web view the host makes (a new
// one, after the browser process failed, goes on where the one before stopped).
struct Play {
    std::deque<PlayedRequest> queue;
    bool read = false;
    std::size_t played = 0;    // requests, numbered from 1
    std::size_t messages = 0;  // MESSAGE lines raised
    std::size_t answers = 0;   // messages the host posted
    std::size_t awaited = 0;   // ANSWERS: the count waited for; 0 when not waiting
    std::size_t scripts = 0;   // ExecuteScript calls of the host
    std::size_t scripts_awaited = 0;
    std::deque<std::wstring> script_results;  // SCRIPTRESULT lines, for the next scripts
    bool failure_pending = false;             // PROCESSFAILED raised, the host's answer awaited
    bool reload_joins_play = false;           // a renderer reported unresponsive, the play going on
    std::function<void()> resume;             // goes on with the play once ANSWERS is met
};
Play& play() {
    static Play p;
    return p;
}

// The play's next step while a PAUSE runs.
std::function<void()>& paused() {
    static std::function<void()> next;
    return next;
}

// One more script run by the host; a SCRIPTS line waiting for it goes on.
void ran_script() {
    auto& p = play();
    ++p.scripts;
    if (p.scripts_awaited && p.scripts >= p.scripts_awaited && p.resume) {
        p.scripts_awaited = 0;
        auto resume = std::move(p.resume);
        p.resume = nullptr;
        Later::get().post(std::move(resume));
    }
}

// One more message posted by the host; an ANSWERS line waiting for it goes on.
void answered() {
    auto& p = play();
    ++p.answers;
    if (p.awaited && p.answers >= p.awaited && p.resume) {
        p.awaited = 0;
        auto resume = std::move(p.resume);
        p.resume = nullptr;
        Later::get().post(std::move(resume));
    }
}

// A frame of the page: its own channel (messages from its document, answers to it) and
// its end.
class Frame final : public FrameCalls {
public:
    Frame(int number, std::string uri) : FrameCalls("Frame"), number_(number), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2Frame2, ICoreWebView2Frame>(this, riid, out);
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_WebMessageReceived");
        if (!handler || !token) return E_POINTER;
        message_handler_ = ComPtr<ICoreWebView2FrameWebMessageReceivedEventHandler>::share(handler);
        token->value = 1;
        log("frame " + std::to_string(number_) + " web-message handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_Destroyed(ICoreWebView2FrameDestroyedEventHandler* handler,
                                            EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_Destroyed");
        if (!handler || !token) return E_POINTER;
        destroyed_handler_ = ComPtr<ICoreWebView2FrameDestroyedEventHandler>::share(handler);
        token->value = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
        CDM_UI_THREAD_ONLY("PostWebMessageAsString");
        if (!message) return E_INVALIDARG;
        if (gone_) {
            log("frame-answer " + std::to_string(number_) + " after its end");
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        log("frame-answer " + std::to_string(number_) + " " + escape(narrow(message)));
        answered();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        CDM_UI_THREAD_ONLY("PostWebMessageAsJson");
        if (!json) return E_INVALIDARG;
        log("frame-answer-json " + std::to_string(number_) + " " + escape(narrow(json)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* destroyed) override {
        CDM_UI_THREAD_ONLY("IsDestroyed");
        if (!destroyed) return E_POINTER;
        *destroyed = gone_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override {
        CDM_UI_THREAD_ONLY("get_Name");
        return copy_out(L"", name);
    }

    // The frame's document posts a message.
    void post(ICoreWebView2WebMessageReceivedEventArgs* args) {
        if (message_handler_) message_handler_->Invoke(this, args);
    }
    void end() {
        gone_ = TRUE;
        if (destroyed_handler_) destroyed_handler_->Invoke(this, nullptr);
        message_handler_.reset();
        destroyed_handler_.reset();
    }
    const std::string& uri() const { return uri_; }

private:
    void released() override {
        message_handler_.reset();
        destroyed_handler_.reset();
    }

    int number_;
    std::string uri_;
    BOOL gone_ = FALSE;
    ComPtr<ICoreWebView2FrameWebMessageReceivedEventHandler> message_handler_;
    ComPtr<ICoreWebView2FrameDestroyedEventHandler> destroyed_handler_;
};

class FrameCreatedArgs final : public Counted<ICoreWebView2FrameCreatedEventArgs> {
public:
    explicit FrameCreatedArgs(ComPtr<Frame> frame) : Counted("FrameCreatedArgs"), frame_(std::move(frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
        CDM_UI_THREAD_ONLY("get_Frame");
        if (!frame) return E_POINTER;
        *frame = ComPtr<Frame>(frame_).detach();
        return S_OK;
    }

private:
    void released() override { frame_.reset(); }
    ComPtr<Frame> frame_;
};

// "scheme://host[:port]" of an address, for telling cross-origin requests.
std::string origin_of(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos) return {};
    const auto end = uri.find_first_of("/?#", scheme + 3);
    return uri.substr(0, end);
}

class KeyArgs final : public Counted<ICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
    KeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) : Counted("KeyArgs"), kind_(kind), key_(key) {}
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
        CDM_UI_THREAD_ONLY("get_KeyEventKind");
        if (!value) return E_POINTER;
        *value = kind_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
        CDM_UI_THREAD_ONLY("get_VirtualKey");
        if (!value) return E_POINTER;
        *value = key_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override {
        CDM_UI_THREAD_ONLY("get_KeyEventLParam");
        if (!value) return E_POINTER;
        *value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* value) override {
        CDM_UI_THREAD_ONLY("get_PhysicalKeyStatus");
        if (!value) return E_POINTER;
        *value = {};
        value->RepeatCount = 1;
        value->IsKeyReleased = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
        value->WasKeyDown = kind_ == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        CDM_UI_THREAD_ONLY("get_Handled");
        if (!value) return E_POINTER;
        *value = handled_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        CDM_UI_THREAD_ONLY("put_Handled");
        handled_ = value;
        return S_OK;
    }
    bool handled() const { return handled_ != FALSE; }

private:
    COREWEBVIEW2_KEY_EVENT_KIND kind_;
    UINT key_;
    BOOL handled_ = FALSE;
};

class WebView final : public WebViewCalls {
public:
    explicit WebView(HWND parent) : WebViewCalls("WebView"), parent_(parent) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2_11, ICoreWebView2, ICoreWebView2_2, ICoreWebView2_3, ICoreWebView2_4,
                          ICoreWebView2_5, ICoreWebView2_6, ICoreWebView2_7, ICoreWebView2_8, ICoreWebView2_9,
                          ICoreWebView2_10>(this, riid, out);
    }
    HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_ContextMenuRequested");
        if (!handler || !token) return E_POINTER;
        menu_handler_ = ComPtr<ICoreWebView2ContextMenuRequestedEventHandler>::share(handler);
        token->value = 8;
        log("context-menu handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_FrameCreated");
        if (!handler || !token) return E_POINTER;
        frame_handler_ = ComPtr<ICoreWebView2FrameCreatedEventHandler>::share(handler);
        token->value = 6;
        log("frame-created handler");
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        CDM_UI_THREAD_ONLY("get_Settings");
        if (!settings) return E_POINTER;
        *settings = ComPtr<Settings>(settings_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        CDM_UI_THREAD_ONLY("Navigate");
        if (!uri) return E_INVALIDARG;
        log("navigate " + narrow(uri));
        for (std::size_t i = 0; i < scripts_done_.size(); ++i)
            if (!scripts_done_[i]) log("navigate before script " + std::to_string(i + 1) + " completed");
        // As the runtime: NavigationStarting first, later; the document only when the
        // navigation goes on.
        current_ = narrow(uri);
        Later::get().post([self = ComPtr<WebView>::share(this), target = narrow(uri)] {
            if (!self->navigation_starting(target, false, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT)) {
                log("page not loaded");
                PostMessageW(self->parent_, WM_CLOSE, 0, 0);
                return;
            }
            auto& p = play();
            if (!p.read) {
                p.read = true;
                for (auto& r : read_play_file(self->call_key())) p.queue.push_back(std::move(r));
            }
            self->load_document(target);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_ContentLoading");
        if (!handler || !token) return E_POINTER;
        loading_handler_ = ComPtr<ICoreWebView2ContentLoadingEventHandler>::share(handler);
        token->value = 9;
        log("content-loading handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reload() override {
        CDM_UI_THREAD_ONLY("Reload");
        log("reload");
        Later::get().post([self = ComPtr<WebView>::share(this)] {
            if (!self->navigation_starting(self->current_, false, COREWEBVIEW2_NAVIGATION_KIND_RELOAD)) return;
            self->load_document(self->current_);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_WebMessageReceived");
        if (!handler || !token) return E_POINTER;
        message_handler_ = ComPtr<ICoreWebView2WebMessageReceivedEventHandler>::share(handler);
        token->value = 4;
        log("web-message handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
        CDM_UI_THREAD_ONLY("PostWebMessageAsString");
        if (!message) return E_INVALIDARG;
        if (const HRESULT hr = first_failure_for("post-message"); FAILED(hr)) {
            log("refused-answer " + escape(narrow(message)));
            return hr;
        }
        // The top document now showing gets it. An answer to a call of a document that
        // was replaced since reaches one that never made the call.
        const std::string text = narrow(message);
        const auto caller = callers_.find(text.substr(0, text.find(' ')));
        if (caller != callers_.end() && caller->second != document_)
            log("answer to a replaced document " + escape(text));
        else
            log("answer " + escape(text));
        answered();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        CDM_UI_THREAD_ONLY("PostWebMessageAsJson");
        if (!json) return E_INVALIDARG;
        log("answer-json " + escape(narrow(json)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_ProcessFailed");
        if (!handler || !token) return E_POINTER;
        failure_handler_ = ComPtr<ICoreWebView2ProcessFailedEventHandler>::share(handler);
        token->value = 5;
        log("process-failed handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        CDM_UI_THREAD_ONLY("AddScriptToExecuteOnDocumentCreated");
        if (!script) return E_INVALIDARG;
        const std::string text = narrow(script);
        scripts_.push_back(text);
        const std::string id = std::to_string(scripts_.size());
        log("script " + id + " bytes=" + std::to_string(text.size()) +
            " key=" + (key_in(text).empty() ? "none" : "found"));
        const std::string path = env(L"CDM_STANDIN_LOG");
        if (!path.empty()) {
            if (FILE* f = _wfopen(widen(path + ".script" + id + ".js").c_str(), L"wb")) {
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
        }
        scripts_done_.push_back(false);
        auto keep = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
        Later::get().post([self = ComPtr<WebView>::share(this), keep, id, index = scripts_done_.size() - 1] {
            self->scripts_done_[index] = true;
            if (keep) keep->Invoke(S_OK, widen(id).c_str());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_WebResourceRequested");
        if (!handler || !token) return E_POINTER;
        handler_ = ComPtr<ICoreWebView2WebResourceRequestedEventHandler>::share(handler);
        token->value = 1;
        log("web-resource-requested handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_NavigationStarting");
        if (!handler || !token) return E_POINTER;
        navigation_handler_ = ComPtr<ICoreWebView2NavigationStartingEventHandler>::share(handler);
        token->value = 2;
        log("navigation-starting handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_NewWindowRequested");
        if (!handler || !token) return E_POINTER;
        new_window_handler_ = ComPtr<ICoreWebView2NewWindowRequestedEventHandler>::share(handler);
        token->value = 3;
        log("new-window handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                            const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        CDM_UI_THREAD_ONLY("AddWebResourceRequestedFilter");
        if (!uri) return E_INVALIDARG;
        filters_.push_back({narrow(uri), context});
        log("filter " + narrow(uri) + " context=" + std::to_string(static_cast<int>(context)));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler* handler,
                                                      EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_ScriptDialogOpening");
        if (!handler || !token) return E_POINTER;
        dialog_handler_ = ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler>::share(handler);
        token->value = 7;
        log("script-dialog handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        CDM_UI_THREAD_ONLY("ExecuteScript");
        if (!script) return E_POINTER;
        auto& p = play();
        log("execute-script " + std::to_string(p.scripts + 1) + " " + escape(narrow(script)));
        std::wstring result = L"null";
        if (!p.script_results.empty()) {
            result = std::move(p.script_results.front());
            p.script_results.pop_front();
        }
        // The result comes later, on this thread, as the runtime's does.
        auto keep = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
        Later::get().post([keep, result] {
            if (keep) keep->Invoke(S_OK, result.c_str());
        });
        ran_script();
        return S_OK;
    }
    // The controller's AcceleratorKeyPressed, raised by KEY lines.
    void set_key_handler(ICoreWebView2Controller* controller, ICoreWebView2AcceleratorKeyPressedEventHandler* handler) {
        controller_ = controller;
        key_handler_ = ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler>::share(handler);
    }

    // A drop the runtime's window let through, as the document meets it. The host's
    // document-creation scripts catch drops when one of them hands dropped items over
    // (postMessageWithAdditionalObjects): the browser's own handling is cancelled and,
    // for a file list, the script posts the message of the last DROPPOST line with a
    // handle of every item (nothing without one). Otherwise the browser's own: a file
    // list opens its first file in place of the page (a navigation the host's
    // NavigationStarting sees), text lands where it is let go.
    void drop_into_document(const std::vector<std::wstring>& paths, bool file_list) {
        bool caught = false;
        for (const auto& script : scripts_)
            caught = caught || script.find("postMessageWithAdditionalObjects") != std::string::npos;
        if (!caught) {
            if (!file_list || paths.empty()) {
                log("text dropped into the page");
                return;
            }
            std::string uri = "file:///" + narrow(paths.front());
            std::replace(uri.begin(), uri.end(), '\\', '/');
            if (navigation_starting(uri, true, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT))
                log("page replaced by " + uri);
            return;
        }
        log("drop caught by the document");
        if (!file_list || !drop_post_) return;
        std::vector<ComPtr<IUnknown>> objects;
        for (const auto& path : paths) {
            auto handle = make_com<FileHandle>(path);
            objects.push_back(ComPtr<IUnknown>::adopt(static_cast<ICoreWebView2FileSystemHandle*>(handle.detach())));
        }
        auto args = make_com<MessageArgs>(drop_post_->uri, drop_post_->message, std::move(objects));
        // Posted by the script once the drop event has returned.
        Later::get().post([self = ComPtr<WebView>::share(this), args] {
            log("drop message source=" + self->drop_post_->uri);
            if (self->message_handler_) self->message_handler_->Invoke(self.get(), args.get());
        });
    }

private:
    // The call key of the document-creation scripts, for @KEY@ in the play file.
    std::string call_key() const {
        for (const auto& script : scripts_)
            if (auto key = key_in(script); !key.empty()) return key;
        return {};
    }

    static std::string key_in(const std::string& script) {
        const std::string marker = "const KEY = \"";
        const auto at = script.find(marker);
        if (at == std::string::npos) return {};
        const auto end = script.find('"', at + marker.size());
        return end == std::string::npos ? std::string() : script.substr(at + marker.size(), end - at - marker.size());
    }

    // Whether a filter takes the request: its pattern (a trailing * stands for any
    // rest) and its context (or all contexts) both match.
    bool filtered(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
        for (const auto& f : filters_) {
            const std::string& p = f.pattern;
            const bool address = !p.empty() && p.back() == '*' ? uri.starts_with(p.substr(0, p.size() - 1)) : uri == p;
            if (address && (f.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || f.context == context)) return true;
        }
        return false;
    }

    // Raises NavigationStarting; whether the navigation goes on.
    bool navigation_starting(const std::string& uri, bool user_initiated, COREWEBVIEW2_NAVIGATION_KIND kind) {
        auto args = make_com<NavigationArgs>(uri, user_initiated, ++navigations_, kind);
        if (navigation_handler_) navigation_handler_->Invoke(this, args.get());
        const char* kinds[] = {"reload", "back-forward", "new-document"};
        const std::string kind_text = kind >= 0 && kind < 3 ? kinds[kind] : std::to_string(kind);
        log("navigation-starting " + uri + " user=" + (user_initiated ? "1" : "0") +
            " cancel=" + (args->cancel() ? "1" : "0") +
            (kind == COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT ? std::string() : " kind=" + kind_text));
        return !args->cancel();
    }

    // The document request of a navigation that went on, then the rest of the play. The
    // new document replaces the one before (ContentLoading).
    void load_document(const std::string& target) {
        ++document_;
        if (loading_handler_) {
            auto args = make_com<ContentLoadingArgs>(navigations_);
            loading_handler_->Invoke(this, args.get());
        }
        PlayedRequest document{"GET", target, "", "", {}};
        document.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        auto& p = play();
        p.queue.push_front(std::move(document));
        if (std::exchange(p.reload_joins_play, false)) return;  // the play going on takes it next
        p.failure_pending = false;
        play_next();
    }

    // Goes on with the play once `have` reaches `wanted`: now, or when the count is
    // next raised (`awaited` holds what is waited for until then).
    void play_when(std::size_t have, std::size_t wanted, std::size_t& awaited) {
        if (have >= wanted) {
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
        } else {
            awaited = wanted;
            play().resume = [self = ComPtr<WebView>::share(this)] { self->play_next(); };
        }
    }

    void play_next() {
        auto& p = play();
        if (p.failure_pending) return;  // the host's answer to a failure comes first
        if (p.queue.empty()) {
            log("played all");
            Tally::get().report();
            PostMessageW(parent_, WM_CLOSE, 0, 0);
            return;
        }
        PlayedRequest r = std::move(p.queue.front());
        p.queue.pop_front();
        if (r.method == "MESSAGE" || r.method == "REPLACINGMESSAGE") {
            // As a page's script posts it: the event is raised on the UI thread, later.
            const std::size_t index = ++p.messages;
            log("message " + std::to_string(index) + " source=" + r.uri);
            // A call's two callback ids belong to the document showing now.
            const std::string text = narrow(r.message);
            const auto first = text.find(' '), second = text.find(' ', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                callers_[text.substr(first + 1, second - first - 1)] = document_;
                callers_[text.substr(second + 1, text.find(' ', second + 1) - second - 1)] = document_;
            }
            auto args = make_com<MessageArgs>(r.uri, r.message);
            if (message_handler_) message_handler_->Invoke(this, args.get());
            if (r.method == "REPLACINGMESSAGE") {
                // The user reloads before the UI thread takes anything else: the new
                // document is there before any answer to the call can be posted.
                log("document replaced");
                if (navigation_starting(current_, true, COREWEBVIEW2_NAVIGATION_KIND_RELOAD)) load_document(current_);
                return;
            }
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "CONTEXTMENU") {
            // "<editable> <selection> <items>"
            const bool editable = r.uri.rfind("1", 0) == 0;
            const bool selection = r.uri.size() > 2 && r.uri[2] == '1';
            std::string list = r.uri.size() > 4 ? r.uri.substr(4) : "";
            std::string select;
            if (const auto at = list.find(" select="); at != std::string::npos) {
                select = list.substr(at + 8);
                list.erase(at);
            }
            auto items = make_com<MenuItems>();
            std::size_t start = 0;
            while (start <= list.size() && !list.empty()) {
                std::size_t end = list.find(',', start);
                if (end == std::string::npos) end = list.size();
                const std::string name = list.substr(start, end - start);
                auto kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
                std::string shown = name;
                if (name == "-") kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
                if (name.rfind(">", 0) == 0) {
                    kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;
                    shown = name.substr(1);
                }
                items->items().push_back(make_com<MenuItem>(widen(shown), kind));
                start = end + 1;
            }
            // Shown once the host's handler has returned, or its deferral is completed.
            auto self = ComPtr<WebView>::share(this);
            auto args = std::make_shared<ComPtr<MenuArgs>>();
            auto finished = [self, args, items, select] {
                std::string left;
                ComPtr<MenuItem> picked;
                for (const auto& item : items->items()) {
                    if (!left.empty()) left += ',';
                    left += item->kind() == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR ? std::string("-")
                                                                                          : narrow(item->name());
                    if (!select.empty() && narrow(item->name()) == select) picked = item;
                }
                log(std::string("context-menu handled=") + ((*args) && (*args)->handled() ? "1" : "0") +
                    " items=" + left);
                args->reset();
                if (!select.empty()) {
                    log(std::string("context-menu select ") + (picked ? "found" : "missing"));
                    if (picked) picked->select();
                }
                items->items().clear();
                Later::get().post([self] { self->play_next(); });
            };
            *args = make_com<MenuArgs>(items, make_com<MenuTarget>(editable, selection), finished);
            if (menu_handler_) menu_handler_->Invoke(this, args->get());
            if (*args && !(*args)->deferred()) finished();
            return;
        }
        if (r.method == "ALERT" || r.method == "CONFIRM" || r.method == "PROMPT") {
            const auto kind = r.method == "ALERT"     ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT
                              : r.method == "CONFIRM" ? COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM
                                                      : COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
            std::string name = r.method;
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            log("script-dialog-opening " + name);
            auto self = ComPtr<WebView>::share(this);
            auto args = std::make_shared<ComPtr<ScriptDialogArgs>>();
            const bool wait = r.wait;
            auto finished = [self, args, name, wait] {
                log("script-dialog " + name + " accepted=" + ((*args) && (*args)->accepted() ? "1" : "0"));
                args->reset();
                if (wait) Later::get().post([self] { self->play_next(); });
            };
            *args = make_com<ScriptDialogArgs>(current_, kind, r.message, finished);
            if (dialog_handler_) dialog_handler_->Invoke(this, args->get());
            if (*args && !(*args)->deferred()) {
                finished();
                if (!wait) Later::get().post([self] { self->play_next(); });
            } else if (!wait) {
                // The page's script waits; the runtime's other events go on meanwhile.
                Later::get().post([self] { self->play_next(); });
            }
            return;
        }
        if (r.method == "KEY") {
            // "ctrl+<letter>": pressed and released with Ctrl held, as the keyboard
            // state tells the host.
            const UINT key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(r.uri.back())));
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            BYTE held[256];
            std::memcpy(held, keys, sizeof held);
            held[VK_CONTROL] = held[VK_LCONTROL] = 0x80;
            SetKeyboardState(held);
            for (const auto kind : {COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP}) {
                auto args = make_com<KeyArgs>(kind, key);
                if (key_handler_) key_handler_->Invoke(controller_, args.get());
                log(std::string("accelerator ") + static_cast<char>(key) +
                    (kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ? " down" : " up") +
                    " handled=" + (args->handled() ? "1" : "0"));
            }
            SetKeyboardState(keys);
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "SCRIPTRESULT") {
            p.script_results.push_back(widen(r.uri));
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "HANG") {
            // "<count> <ms>": a page busy for a while, as the runtime reports it: the
            // renderer reported unresponsive again every <ms>, <count> times.
            const std::size_t space = r.uri.find(' ');
            const unsigned long count = std::stoul(r.uri.substr(0, space));
            const std::string every = r.uri.substr(space + 1);
            for (unsigned long i = 0; i < count; ++i) {
                PlayedRequest pause;
                pause.method = "PAUSE";
                pause.uri = every;
                p.queue.push_front(pause);
                PlayedRequest report;
                report.method = "PROCESSFAILED";
                report.uri = "render-unresponsive";
                p.queue.push_front(report);
            }
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "PAUSE") {
            // Goes on after that many milliseconds, also while a dialog's loop runs.
            paused() = [self = ComPtr<WebView>::share(this)] { self->play_next(); };
            SetTimer(nullptr, 0, static_cast<UINT>(std::stoul(r.uri)), [](HWND, UINT, UINT_PTR timer, DWORD) {
                KillTimer(nullptr, timer);
                auto resume = std::exchange(paused(), nullptr);
                if (resume) Later::get().post(std::move(resume));
            });
            return;
        }
        if (r.method == "SCRIPTS") {
            play_when(p.scripts, std::stoul(r.uri), p.scripts_awaited);
            return;
        }
        if (r.method == "MODAL") {
            auto& watch = modal_watch();
            watch.owner = parent_;
            watch.dialog = owned_window(parent_);  // one open already (its loop plays this line)
            // The play goes on after what the host did on the dialog's answer in the same
            // turn (a Reload it asked for comes first): the page acts after the user's click.
            watch.done = [self = ComPtr<WebView>::share(this)] { Later::get().post([self] { self->play_next(); }); };
            watch.hook = SetWindowsHookExW(WH_CBT, modal_hook, nullptr, GetCurrentThreadId());
            return;
        }
        if (r.method == "DROPPOST") {
            drop_post_ = r;
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "DROP" || r.method == "DROPTEXT") {
            // Dragged in from another program: the pointer over the middle of the
            // window, the button let go there.
            RECT client{};
            GetClientRect(parent_, &client);
            POINT middle{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
            ClientToScreen(parent_, &middle);
            SetCursorPos(middle.x, middle.y);
            std::wstring content = widen(r.uri);
            if (r.method == "DROP") std::replace(content.begin(), content.end(), L'|', L'\0');
            auto data = make_com<DragData>(std::move(content), r.method == "DROP");
            auto source = make_com<DragSource>();
            DWORD effect = DROPEFFECT_NONE;
            const HRESULT hr = DoDragDrop(data.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
            if (FAILED(hr)) log("drop failed " + std::to_string(hr));
            log("drop effect=" + std::to_string(effect));
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "ANSWERS") {
            play_when(p.answers, std::stoul(r.uri), p.awaited);
            return;
        }
        if (r.method == "FRAME" || r.method == "FRAMEMESSAGE" || r.method == "FRAMEGONE") {
            const std::size_t space = r.uri.find(' ');
            const int number = std::stoi(r.uri.substr(0, space));
            const std::string rest = space == std::string::npos ? "" : r.uri.substr(space + 1);
            if (r.method == "FRAME") {
                auto frame = make_com<Frame>(number, rest);
                frames_[number] = frame;
                log("frame " + std::to_string(number) + " created " + rest);
                auto args = make_com<FrameCreatedArgs>(frame);
                if (frame_handler_) frame_handler_->Invoke(this, args.get());
            } else if (const auto found = frames_.find(number); found == frames_.end()) {
                log("frame " + std::to_string(number) + " unknown");
            } else if (r.method == "FRAMEMESSAGE") {
                log("frame-message " + std::to_string(number) + " source=" + found->second->uri());
                auto args = make_com<MessageArgs>(found->second->uri(), r.message);
                found->second->post(args.get());
            } else {
                log("frame " + std::to_string(number) + " gone");
                found->second->end();
                frames_.erase(found);
            }
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "PROCESSFAILED") {
            const std::pair<const char*, COREWEBVIEW2_PROCESS_FAILED_KIND> kinds[] = {
                {"browser-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
                {"render-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
                {"render-unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
                {"frame-render-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
                {"gpu-exited", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
            };
            auto kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            for (const auto& [name, k] : kinds)
                if (r.uri == name) kind = k;
            log("process-failed " + r.uri);
            // A process that ended goes on with the host's reload or its new web view;
            // any other report goes on at once, and a reload the host makes in answer
            // to a renderer that does not answer puts its document next in the play.
            const bool recovered = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
                                   kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
            p.failure_pending = recovered;
            p.reload_joins_play = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
            auto args = make_com<ProcessFailedArgs>(kind);
            if (failure_handler_) failure_handler_->Invoke(this, args.get());
            if (!recovered) Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "CLOSE") {
            log("close-sent");
            PostMessageW(parent_, WM_CLOSE, 0, 0);
            return;
        }
        if (r.method == "DPI") {
            // As the system sends it: the new DPI (x and y alike) and the rectangle it
            // suggests for the window.
            unsigned dpi = 0;
            RECT suggested{};
            std::sscanf(r.uri.c_str(), "%u %ld %ld %ld %ld", &dpi, &suggested.left, &suggested.top, &suggested.right,
                        &suggested.bottom);
            log("dpi-changed " + r.uri);
            SendMessageW(parent_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
            RECT outer{}, client{};
            GetWindowRect(parent_, &outer);
            GetClientRect(parent_, &client);
            log("dpi-handled window=" + std::to_string(outer.left) + " " + std::to_string(outer.top) + " " +
                std::to_string(outer.right) + " " + std::to_string(outer.bottom) +
                " client=" + std::to_string(client.right) + "x" + std::to_string(client.bottom));
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "LOAD") {
            const HMODULE module = LoadLibraryW(widen(r.uri).c_str());
            log("load " + r.uri + (module ? " found" : " not-found"));
            if (module) FreeLibrary(module);
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "THEME") {
            if (r.uri == "absent") {
                RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize_key, L"AppsUseLightTheme");
            } else {
                const DWORD light = static_cast<DWORD>(std::stoul(r.uri));
                RegSetKeyValueW(HKEY_CURRENT_USER, personalize_key, L"AppsUseLightTheme", REG_DWORD, &light,
                                sizeof light);
            }
            log("theme-changed " + r.uri);
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                                SMTO_ABORTIFHUNG, 5000, &answer);
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "NAVIGATE" || r.method == "NEWWINDOW") {
            // A navigation the page (or the user) starts, or a new window it asks for.
            if (r.method == "NAVIGATE") {
                auto kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
                if (const auto space = r.uri.find(' '); space != std::string::npos) {
                    const std::string name = r.uri.substr(space + 1);
                    r.uri.resize(space);
                    if (name == "back-forward") kind = COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
                    if (name == "reload") kind = COREWEBVIEW2_NAVIGATION_KIND_RELOAD;
                }
                navigation_starting(r.uri, true, kind);
            } else {
                auto args = make_com<NewWindowArgs>(r.uri);
                if (new_window_handler_) new_window_handler_->Invoke(this, args.get());
                log("new-window " + r.uri + " handled=" + (args->handled() ? "1" : "0") +
                    " window=" + (args->new_window() ? "1" : "0"));
            }
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        if (r.method == "POST" && !r.origin.empty() && r.origin != origin_of(r.uri)) {
            // The runtime's reported faults, for a POST to another origin.
            if (fault("preflight") && !r.preflighted) {
                PlayedRequest preflight{"OPTIONS", r.uri, r.origin, "", {}};
                preflight.context = r.context;
                preflight.wait = true;
                r.preflighted = true;
                p.queue.push_front(std::move(r));
                p.queue.push_front(std::move(preflight));
                log("fault preflight");
                Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
                return;
            }
            if (fault("empty-cross-origin-body") && !r.body.empty()) {
                r.body.clear();
                log("fault empty-cross-origin-body");
            }
        }
        if (r.method == "POST" && fault("no-origin") && !r.origin.empty()) {
            r.origin.clear();
            log("fault no-origin");
        }
        const std::size_t index = ++p.played;
        log("request " + std::to_string(index) + " " + r.method + " " + r.uri +
            " origin=" + (r.origin.empty() ? "-" : r.origin) + " context=" + context_name(r.context));
        if (!filtered(r.uri, r.context) || !handler_) {
            log("response " + std::to_string(index) + " not-routed");
            Later::get().post([self = ComPtr<WebView>::share(this)] { self->play_next(); });
            return;
        }
        auto request = make_com<Request>(r.method, r.uri, r.origin, r.body);
        auto args = std::make_shared<ComPtr<RequestArgs>>();
        auto self = ComPtr<WebView>::share(this);
        const bool wait = r.wait;
        auto finished = [self, args, index, wait] {
            self->record(index, (*args).get());
            args->reset();
            if (wait) Later::get().post([self] { self->play_next(); });
        };
        *args = make_com<RequestArgs>(request, r.context, finished);
        handler_->Invoke(this, args->get());
        if (*args && !(*args)->deferred()) finished();
        if (!wait) Later::get().post([self] { self->play_next(); });
    }

    void record(std::size_t index, RequestArgs* args) {
        if (args && args->deferred()) log("deferral " + std::to_string(index) + " taken");
        Response* response = args ? args->response() : nullptr;
        if (!response) {
            log("response " + std::to_string(index) + " none");
            return;
        }
        int status = 0;
        response->get_StatusCode(&status);
        LPWSTR reason = nullptr;
        response->get_ReasonPhrase(&reason);
        log("response " + std::to_string(index) + " status=" + std::to_string(status) +
            " reason=" + narrow(reason ? reason : L""));
        CoTaskMemFree(reason);
        const std::string headers = narrow(response->headers());
        std::size_t start = 0;
        while (start <= headers.size() && !headers.empty()) {
            std::size_t end = headers.find("\r\n", start);
            if (end == std::string::npos) end = headers.size();
            log("header " + std::to_string(index) + " " + headers.substr(start, end - start));
            start = end + 2;
        }
        ComPtr<IStream> content;
        response->get_Content(content.put());
        std::string body;
        if (content) {
            LARGE_INTEGER zero{};
            content->Seek(zero, STREAM_SEEK_SET, nullptr);
            char chunk[4096];
            ULONG got = 0;
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0) body.append(chunk, got);
        }
        log("body " + std::to_string(index) + " " + escape(body));
    }

    void released() override {
        settings_.reset();
        handler_.reset();
        navigation_handler_.reset();
        new_window_handler_.reset();
        message_handler_.reset();
        failure_handler_.reset();
        frame_handler_.reset();
        dialog_handler_.reset();
        menu_handler_.reset();
        key_handler_.reset();
        frames_.clear();
    }

    HWND parent_;
    ComPtr<Settings> settings_ = make_com<Settings>();
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> handler_;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_handler_;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_handler_;
    ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_handler_;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> failure_handler_;
    ComPtr<ICoreWebView2FrameCreatedEventHandler> frame_handler_;
    ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> dialog_handler_;
    ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> menu_handler_;
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> key_handler_;
    ICoreWebView2Controller* controller_ = nullptr;  // the one that owns this web view
    std::map<int, ComPtr<Frame>> frames_;
    std::vector<Filter> filters_;
    std::vector<std::string> scripts_;
    std::vector<bool> scripts_done_;
    UINT64 navigations_ = 0;
    std::string current_;                     // the page's address, as last navigated to
    std::optional<PlayedRequest> drop_post_;  // what the script posts for a drop (DROPPOST)
    ComPtr<ICoreWebView2ContentLoadingEventHandler> loading_handler_;
    std::size_t document_ = 0;                    // the top document's number, from 1
    std::map<std::string, std::size_t> callers_;  // a call's callback id: its document
};

// The runtime's own window: a child over the host's client area (at the controller's
// bounds) with a drop target of its own, so that a drag from another program meets it
// and not the host's window beneath. With external drops off it refuses every drag;
// with them on the drop goes into the document.
class ViewDrop final : public ComObject<IDropTarget> {
public:
    ViewDrop(const BOOL* allowed, WebView* view) : allowed_(allowed), view_(view) {}
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return answer(effect); }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return answer(effect); }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        const HRESULT hr = answer(effect);
        if (!*allowed_) {
            log("view refused the drop");
            return hr;
        }
        bool file_list = false;
        const auto paths = dragged(data, file_list);
        view_->drop_into_document(paths, file_list);
        return hr;
    }

private:
    HRESULT answer(DWORD* effect) const {
        if (!effect) return E_POINTER;
        *effect = *allowed_ ? (*effect & DROPEFFECT_COPY) : DROPEFFECT_NONE;
        return S_OK;
    }
    // The dragged file list's paths, or its text as one item.
    static std::vector<std::wstring> dragged(IDataObject* data, bool& file_list) {
        std::vector<std::wstring> out;
        if (!data) return out;
        for (const CLIPFORMAT format : {static_cast<CLIPFORMAT>(CF_HDROP), static_cast<CLIPFORMAT>(CF_UNICODETEXT)}) {
            FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            STGMEDIUM medium{};
            if (FAILED(data->GetData(&wanted, &medium))) continue;
            const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
            if (bytes && format == CF_HDROP) {
                file_list = true;
                const auto* files = reinterpret_cast<const DROPFILES*>(bytes);
                const auto* name = reinterpret_cast<const wchar_t*>(bytes + files->pFiles);
                for (; *name; name += wcslen(name) + 1) out.emplace_back(name);
            } else if (bytes) {
                out.emplace_back(reinterpret_cast<const wchar_t*>(bytes));
            }
            if (bytes) GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
            break;
        }
        return out;
    }

    const BOOL* allowed_;
    WebView* view_;
};

HWND make_view_window(HWND parent) {
    static const ATOM view_class = [] {
        WNDCLASSW cls{};
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"CdmStandInView";
        return RegisterClassW(&cls);
    }();
    RECT client{};
    GetClientRect(parent, &client);
    return CreateWindowExW(0, MAKEINTATOM(view_class), L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

class Controller final : public Counted<ICoreWebView2Controller4> {
public:
    explicit Controller(HWND parent)
        : Counted("Controller"), parent_(parent), webview_(make_com<WebView>(parent)), view_(make_view_window(parent)) {
        OleInitialize(nullptr);
        drop_ = make_com<ViewDrop>(&allow_external_drop_, webview_.get());
        if (!view_ || FAILED(RegisterDragDrop(view_, drop_.get()))) log("view window without a drop target");
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2Controller4, ICoreWebView2Controller, ICoreWebView2Controller2,
                          ICoreWebView2Controller3>(this, riid, out);
    }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_AllowExternalDrop");
        if (!v) return E_POINTER;
        *v = allow_external_drop_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL v) override {
        CDM_UI_THREAD_ONLY("put_AllowExternalDrop");
        allow_external_drop_ = v;
        log(std::string("external-drop ") + (v ? "1" : "0"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* v) override {
        CDM_UI_THREAD_ONLY("get_DefaultBackgroundColor");
        if (!v) return E_POINTER;
        *v = background_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR v) override {
        CDM_UI_THREAD_ONLY("put_DefaultBackgroundColor");
        background_ = v;
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x%02x", v.A, v.R, v.G, v.B);
        log(std::string("default-background argb=") + text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double*) override {
        CDM_UI_THREAD_ONLY("get_RasterizationScale");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override {
        CDM_UI_THREAD_ONLY("put_RasterizationScale");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_ShouldDetectMonitorScaleChanges");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override {
        CDM_UI_THREAD_ONLY("put_ShouldDetectMonitorScaleChanges");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(ICoreWebView2RasterizationScaleChangedEventHandler*,
                                                            EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_RasterizationScaleChanged");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_RasterizationScaleChanged");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE*) override {
        CDM_UI_THREAD_ONLY("get_BoundsMode");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE) override {
        CDM_UI_THREAD_ONLY("put_BoundsMode");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* v) override {
        CDM_UI_THREAD_ONLY("get_IsVisible");
        if (!v) return E_POINTER;
        *v = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
        CDM_UI_THREAD_ONLY("put_IsVisible");
        visible_ = v;
        log(std::string("visible ") + (v ? "1" : "0"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* r) override {
        CDM_UI_THREAD_ONLY("get_Bounds");
        if (!r) return E_POINTER;
        *r = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
        CDM_UI_THREAD_ONLY("put_Bounds");
        bounds_ = r;
        if (view_) MoveWindow(view_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        RECT client{};
        GetClientRect(parent_, &client);
        log("bounds " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
            std::to_string(r.bottom) + (EqualRect(&client, &r) ? " client-area" : " not-client-area"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override {
        CDM_UI_THREAD_ONLY("get_ZoomFactor");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override {
        CDM_UI_THREAD_ONLY("put_ZoomFactor");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                    EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ZoomFactorChanged");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ZoomFactorChanged");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override {
        CDM_UI_THREAD_ONLY("SetBoundsAndZoomFactor");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        CDM_UI_THREAD_ONLY("MoveFocus");
        log("focus " + std::to_string(static_cast<int>(reason)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_MoveFocusRequested");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_MoveFocusRequested");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_GotFocus");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_GotFocus");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_LostFocus");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_LostFocus");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                        EventRegistrationToken* token) override {
        CDM_UI_THREAD_ONLY("add_AcceleratorKeyPressed");
        if (!handler || !token) return E_POINTER;
        webview_->set_key_handler(this, handler);
        token->value = 1;
        log("accelerator handler");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_AcceleratorKeyPressed");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* w) override {
        CDM_UI_THREAD_ONLY("get_ParentWindow");
        if (!w) return E_POINTER;
        *w = parent_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override {
        CDM_UI_THREAD_ONLY("put_ParentWindow");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        CDM_UI_THREAD_ONLY("NotifyParentWindowPositionChanged");
        log("parent-moved");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        CDM_UI_THREAD_ONLY("Close");
        log("close");
        if (view_) {
            RevokeDragDrop(view_);
            DestroyWindow(view_);
            view_ = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
        CDM_UI_THREAD_ONLY("get_CoreWebView2");
        if (!webview) return E_POINTER;
        *webview = ComPtr<WebView>(webview_).detach();
        return S_OK;
    }

private:
    void released() override { webview_.reset(); }

    HWND parent_;
    ComPtr<WebView> webview_;
    HWND view_;
    ComPtr<ViewDrop> drop_;
    RECT bounds_{};
    BOOL visible_ = FALSE;
    BOOL allow_external_drop_ = TRUE;                    // the runtime's default
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};  // white until the host sets one
};

// What the window's class paints its background with: "rrggbb" of a brush of its own,
// "system-<n>" of the system's colour n, "none".
std::string background_of(HWND window) {
    const auto brush = static_cast<ULONG_PTR>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    if (brush == 0) return "none";
    if (brush <= COLOR_MENUBAR + 1) return "system-" + std::to_string(brush - 1);
    LOGBRUSH parts{};
    if (GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof parts, &parts) != sizeof parts) return "unknown";
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", GetRValue(parts.lbColor), GetGValue(parts.lbColor),
                  GetBValue(parts.lbColor));
    return text;
}

class Environment final : public Counted<ICoreWebView2Environment9> {
public:
    Environment() : Counted("Environment") {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        return query_line<ICoreWebView2Environment9, ICoreWebView2Environment, ICoreWebView2Environment2,
                          ICoreWebView2Environment3, ICoreWebView2Environment4, ICoreWebView2Environment5,
                          ICoreWebView2Environment6, ICoreWebView2Environment7, ICoreWebView2Environment8>(this, riid,
                                                                                                           out);
    }
    HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                                    ICoreWebView2ContextMenuItem** item) override {
        CDM_UI_THREAD_ONLY("CreateContextMenuItem");
        if (!item) return E_POINTER;
        *item = new MenuItem(label ? label : L"", kind, true);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceRequest(LPCWSTR, LPCWSTR, IStream*, LPCWSTR,
                                                       ICoreWebView2WebResourceRequest**) override {
        CDM_UI_THREAD_ONLY("CreateWebResourceRequest");
        return unexpected_call("CreateWebResourceRequest");
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
        HWND, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("CreateCoreWebView2CompositionController");
        return unexpected_call("CreateCoreWebView2CompositionController");
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo**) override {
        CDM_UI_THREAD_ONLY("CreateCoreWebView2PointerInfo");
        return unexpected_call("CreateCoreWebView2PointerInfo");
    }
    HRESULT STDMETHODCALLTYPE GetAutomationProviderForWindow(HWND, IUnknown**) override {
        CDM_UI_THREAD_ONLY("GetAutomationProviderForWindow");
        return unexpected_call("GetAutomationProviderForWindow");
    }
    HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler*,
                                                       EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_BrowserProcessExited");
        return unexpected_call("add_BrowserProcessExited");
    }
    HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_BrowserProcessExited");
        return unexpected_call("remove_BrowserProcessExited");
    }
    HRESULT STDMETHODCALLTYPE CreatePrintSettings(ICoreWebView2PrintSettings**) override {
        CDM_UI_THREAD_ONLY("CreatePrintSettings");
        return unexpected_call("CreatePrintSettings");
    }
    HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR*) override {
        CDM_UI_THREAD_ONLY("get_UserDataFolder");
        return unexpected_call("get_UserDataFolder");
    }
    HRESULT STDMETHODCALLTYPE add_ProcessInfosChanged(ICoreWebView2ProcessInfosChangedEventHandler*,
                                                      EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ProcessInfosChanged");
        return unexpected_call("add_ProcessInfosChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessInfosChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ProcessInfosChanged");
        return unexpected_call("remove_ProcessInfosChanged");
    }
    HRESULT STDMETHODCALLTYPE GetProcessInfos(ICoreWebView2ProcessInfoCollection**) override {
        CDM_UI_THREAD_ONLY("GetProcessInfos");
        return unexpected_call("GetProcessInfos");
    }
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        CDM_UI_THREAD_ONLY("CreateCoreWebView2Controller");
        if (!handler) return E_POINTER;
        wchar_t title[256] = {};
        GetWindowTextW(parent, title, 256);
        wchar_t cls[256] = {};
        GetClassNameW(parent, cls, 256);
        log("controller parent-title=" + narrow(title) + " parent-class=" + narrow(cls));
        RECT outer{}, client{};
        GetWindowRect(parent, &outer);
        GetClientRect(parent, &client);
        log("parent-window x=" + std::to_string(outer.left) + " y=" + std::to_string(outer.top) +
            " width=" + std::to_string(outer.right - outer.left) +
            " height=" + std::to_string(outer.bottom - outer.top) + " client=" + std::to_string(client.right) + "x" +
            std::to_string(client.bottom) + " visible=" + (IsWindowVisible(parent) ? "1" : "0"));
        log("parent-background " + background_of(parent));
        {
            char styles[96];
            std::snprintf(styles, sizeof styles, "parent-style style=0x%08lx ex=0x%08lx",
                          static_cast<unsigned long>(GetWindowLongW(parent, GWL_STYLE)),
                          static_cast<unsigned long>(GetWindowLongW(parent, GWL_EXSTYLE)));
            log(styles);
            wchar_t label[256] = {};
            const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(parent, L"cdm.label")));
            if (atom) GlobalGetAtomNameW(atom, label, 256);
            const HMENU menu = GetSystemMenu(parent, FALSE);
            const UINT close = menu ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : 0;
            log("parent-state label=" + narrow(label) + " close=" + ((close & MF_GRAYED) ? "grayed" : "enabled") +
                " maximized=" + (IsZoomed(parent) ? "1" : "0"));
            // Focus and stacking: the foreground window, and whether any window of the
            // same band (topmost or not) lies below it.
            log(std::string("parent-order foreground=") + (GetForegroundWindow() == parent ? "1" : "0") +
                " lowest=" + (GetWindow(parent, GW_HWNDLAST) == parent ? "1" : "0"));
            // The size limits the window gives, as inner sizes (0 where it gives none).
            MINMAXINFO limits{};
            SendMessageW(parent, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            const LONG frame_x = (outer.right - outer.left) - client.right;
            const LONG frame_y = (outer.bottom - outer.top) - client.bottom;
            const auto inner = [](LONG length, LONG frame) { return std::to_string(length ? length - frame : 0); };
            log("parent-limits min=" + inner(limits.ptMinTrackSize.x, frame_x) + "x" +
                inner(limits.ptMinTrackSize.y, frame_y) + " max=" + inner(limits.ptMaxTrackSize.x, frame_x) + "x" +
                inner(limits.ptMaxTrackSize.y, frame_y));
        }
        for (const auto& [which, name] : {std::pair{ICON_BIG, "big"}, std::pair{ICON_SMALL, "small"}}) {
            auto icon = reinterpret_cast<HICON>(SendMessageW(parent, WM_GETICON, which, 0));
            ICONINFO parts{};
            BITMAP bitmap{};
            if (icon && GetIconInfo(icon, &parts)) {
                if (parts.hbmColor) GetObjectW(parts.hbmColor, sizeof bitmap, &bitmap);
                log(std::string("parent-icon ") + name + " " + std::to_string(bitmap.bmWidth) + "x" +
                    std::to_string(bitmap.bmHeight) + " bits=" + std::to_string(bitmap.bmBitsPixel));
                if (parts.hbmColor) DeleteObject(parts.hbmColor);
                if (parts.hbmMask) DeleteObject(parts.hbmMask);
            } else {
                log(std::string("parent-icon ") + name + " none");
            }
        }
        if (const HRESULT hr = failure_for("controller-call"); FAILED(hr)) {
            log("controller failed-call");
            return hr;
        }
        auto keep = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        Later::get().post([keep, parent] {
            if (const HRESULT hr = failure_for("controller"); FAILED(hr)) {
                log("controller failed");
                keep->Invoke(hr, nullptr);
                return;
            }
            auto controller = make_com<Controller>(parent);
            keep->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        CDM_UI_THREAD_ONLY("get_BrowserVersionString");
        return copy_out(L"120.0.2210.91", version);
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                             EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_NewBrowserVersionAvailable");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NewBrowserVersionAvailable");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override {
        CDM_UI_THREAD_ONLY("CreateWebResourceResponse");
        if (!response) return E_POINTER;
        *response = static_cast<ICoreWebView2WebResourceResponse*>(
            new Response(content, status, reason ? reason : L"", headers ? headers : L""));
        return S_OK;
    }
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) record_dwm_attributes();
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR folder, LPWSTR* version) {
    if (!version) return E_POINTER;
    log("version-query folder=" + (folder ? narrow(folder) : std::string("-")));
    std::string v = env(L"CDM_STANDIN_VERSION");
    if (v.empty()) v = "120.0.2210.91";
    if (v == "none") {
        *version = nullptr;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    return copy_out(widen(v), version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (!handler) return E_POINTER;
    std::string arguments = "-";
    std::string target_version = "-";
    if (options) {
        LPWSTR raw = nullptr;
        if (SUCCEEDED(options->get_AdditionalBrowserArguments(&raw)) && raw) arguments = narrow(raw);
        CoTaskMemFree(raw);
        raw = nullptr;
        if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&raw)) && raw) target_version = narrow(raw);
        CoTaskMemFree(raw);
    }
    log("environment browser-folder=" + (browser_folder ? narrow(browser_folder) : std::string("-")));
    log("environment user-data-folder=" + (user_data_folder ? narrow(user_data_folder) : std::string("-")));
    log("environment arguments=" + arguments);
    log("environment target-version=" + target_version);
    log("environment variable-folder=" + (env_set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")
                                              ? env(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")
                                              : std::string("-")));
    if (const HRESULT hr = failure_for("environment-call"); FAILED(hr)) {
        log("environment failed-call");
        return hr;
    }
    auto keep = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    Later::get().post([keep] {
        if (const HRESULT hr = failure_for("environment"); FAILED(hr)) {
            log("environment failed");
            keep->Invoke(hr, nullptr);
            return;
        }
        auto environment = make_com<Environment>();
        keep->Invoke(S_OK, environment.get());
    });
    return S_OK;
}
