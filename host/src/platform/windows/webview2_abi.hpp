// The part of the WebView2 COM interface that this host uses, declared here so that
// the host builds without Microsoft's SDK. Each interface lists its methods in their
// published order up to the last one the host (or the test runtime) calls: a COM
// method is found by its vtable slot, so the order is the ABI. Methods the host never
// calls still hold their slots, with parameter types it never looks into declared
// only by name. The slot of every called method is pinned by
// tests/windows/app/webview2_abi_test.cpp.
//
// Every method is __stdcall (STDMETHODCALLTYPE), which on x64 is the one native
// convention. Strings handed out by the runtime (LPWSTR*) are freed with
// CoTaskMemFree.
#pragma once

#include <windows.h>
#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace cdm::win::wv2 {

// A GUID from its registry text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", at compile time.
namespace detail {
// Gives one digit's value: '9' is 9, and 'c' and 'C' are both 12, so an id may be pasted in either
// letter case. Being consteval, it runs only in the compiler.
consteval unsigned hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // Reaching a throw ends constant evaluation, so a wrong character stops the build at the
    // guid() call and nothing is ever thrown at run time. A dash standing where a digit belongs
    // ends here too.
    throw "not a hexadecimal digit";
}
// Reads `digits` characters starting at index `from`, the most significant first. A range that
// left the text would also fail constant evaluation. The 64-bit result has room for 16 digits,
// twice the 8 of the longest field guid() asks for.
consteval unsigned long long hex_field(const char* text, int from, int digits) {
    unsigned long long value = 0;
    // For "1e9a" the value runs through 1, 30, 489 and 7834, which is 0x1e9a.
    for (int i = 0; i < digits; ++i) value = value * 16 + hex_digit(text[from + i]);
    return value;
}
}  // namespace detail

// Taking the array by reference keeps its length in the type: 36 characters and the terminating
// zero. A literal that is one character short or long therefore does not compile, which a plain
// pointer parameter could not ensure.
consteval GUID guid(const char (&text)[37]) {
    // The groups have 8, 4, 4, 4 and 12 digits, which puts the dashes at 8, 13, 18 and 23. The
    // field reads below step over these places, so without this test a wrong character there would
    // go unnoticed.
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') throw "not a GUID";
    GUID g{};
    // The cast names the member's own type, so it follows whatever integer the platform header
    // declares. Eight digits are 32 bits, so no part of the value is lost.
    g.Data1 = static_cast<decltype(g.Data1)>(detail::hex_field(text, 0, 8));
    g.Data2 = static_cast<unsigned short>(detail::hex_field(text, 9, 4));
    g.Data3 = static_cast<unsigned short>(detail::hex_field(text, 14, 4));
    // The fourth group is stored as two single bytes in reading order, unlike the first three
    // groups, which are integers in the machine's byte order. Text with "8c05" here gives 0x8c and
    // then 0x05.
    g.Data4[0] = static_cast<unsigned char>(detail::hex_field(text, 19, 2));
    g.Data4[1] = static_cast<unsigned char>(detail::hex_field(text, 21, 2));
    // The last group starts at index 24: i = 0 reads characters 24 and 25 into Data4[2], and i = 5
    // reads 34 and 35, the last before the terminator, into Data4[7].
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<unsigned char>(detail::hex_field(text, 24 + 2 * i, 2));
    return g;
}

// MIDL v1_enum: 32-bit values.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
    // These numbers cross the COM boundary as they are, so each must equal the runtime's. The
    // fixed underlying type also lets a variable hold a number that is not listed, should a
    // runtime report one. ALL is for filters and matches a request of every context.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
    // A page's XMLHttpRequest and its fetch() calls are separate contexts, so a filter for one
    // does not catch the other.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// The argument of MoveFocus. NEXT and PREVIOUS stand for tabbing into the web view forwards and
// backwards, which decides the end of the page where the focus enters.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Passed by value to CapturePreview, so its size counts in that slot's signature; the fixed 32-bit
// type settles it.
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : std::int32_t {
    COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG = 0,
    COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG = 1,
};

// Interfaces that only fill slots the host never calls.
struct ICoreWebView2ZoomFactorChangedEventHandler;
// A pointer to a struct that is only named has a known size, which is enough for a method's
// signature. No class can derive from such a struct, however, so before a handler of one of these
// kinds can be written, its interface needs a definition here with its id and its slots.
struct ICoreWebView2MoveFocusRequestedEventHandler;
struct ICoreWebView2FocusChangedEventHandler;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2HistoryChangedEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2ScriptDialogOpeningEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2CapturePreviewCompletedHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
struct ICoreWebView2DevToolsProtocolEventReceiver;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2HttpResponseHeaders;

// The interfaces from here on are defined further down. They are named first because the
// definitions refer to one another: the handlers' Invoke methods, for instance, take pointers to
// the web view and to event arguments that come later.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;

// Implemented by the host and handed to the loader: all eight slots exist.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    // A static member takes neither a vtable slot nor room in the object, so the id can sit beside
    // the methods without disturbing the layout. The slot numbers at the line ends start at 3
    // because IUnknown's QueryInterface, AddRef and Release hold 0 to 2.
    static constexpr GUID iid = guid("2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5");
    // Here the usual direction is reversed: the host's object is the one asked. A string it
    // returns must come from CoTaskMemAlloc, because the caller frees it with CoTaskMemFree; a
    // pointer to a literal or to a member's buffer would corrupt the heap.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;         // 3
    // The setters belong to the table even if nobody calls them on the host's object. Leaving this
    // one out would move get_Language from slot 5 to slot 4, and the loader would then call the
    // wrong method.
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;         // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                           // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                           // 6
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;     // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;     // 8
    // BOOL is a 32-bit integer, not C++ bool. An implementation has to write the whole value
    // through the pointer, since setting one byte would leave the other three as they were.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// Host implements.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    static constexpr GUID iid = guid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
    // Brings the outcome of the asynchronous creation. errorCode has to be looked at before the
    // pointer is used. The environment is lent for the length of the call, as COM has it for every
    // incoming interface pointer: to keep it, the handler takes a reference of its own.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;  // 3
};

// Host implements.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr GUID iid = guid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
    // The same rules hold as for the environment's handler. Keeping the controller matters,
    // because the web view itself is reached from it through get_CoreWebView2.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;  // 3
};

// Host implements.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    static constexpr GUID iid = guid("b99369f3-9b11-47b5-bc6f-8e7895fcea17");
    // The id names the registered script and is what RemoveScriptToExecuteOnDocumentCreated takes.
    // The text belongs to the caller and is valid only during the call, so a handler that needs it
    // later has to copy it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;  // 3
};

// Host implements.
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    static constexpr GUID iid = guid("ab00b74c-15f1-4646-80e8-e76341d25d71");
    // The request is answered by setting a response on `args` before returning. If the answer is
    // not ready by then, the handler takes a deferral first, and the request stays open until that
    // is completed.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;  // 3
};

// Host implements.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    static constexpr GUID iid = guid("9adbe429-f36d-432b-9ddc-f8881fbd76e3");
    // Both add_NavigationStarting and add_FrameNavigationStarting take this type. The arguments do
    // not say whether the top document or a frame is navigating, so a handler that has to know the
    // difference needs a separate object for each registration.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;  // 3
};

// Host implements.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    static constexpr GUID iid = guid("d4c185fe-c81c-4989-97af-2d3fa7ab5651");
    // The decision about the new window is made on `args` during this call; see put_NewWindow and
    // put_Handled there.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;  // 3
};

// The list may end before the runtime's own table does: a call counts slots from the start, so
// undeclared methods behind the last one do not affect it. A gap before a declared method would.
struct ICoreWebView2Environment : IUnknown {
    static constexpr GUID iid = guid("b96d755e-0319-4e92-a296-23436f46a1fc");
    // Returns before the controller exists. A success here only means that the work has begun; the
    // controller, or the reason there is none, comes to the handler's Invoke.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // `headers` is one text with a line per header, separated by CR LF. The response comes back
    // with a reference that the caller has to release, also after handing it to put_Response.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;  // 4
};

// The window side of a web view: place, visibility, zoom, focus and lifetime. What is shown inside
// belongs to ICoreWebView2, which get_CoreWebView2 hands out.
struct ICoreWebView2Controller : IUnknown {
    static constexpr GUID iid = guid("4d00c0d1-9434-4eb6-8078-8697a560334f");
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;                          // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;                           // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                                // 5
    // The rectangle is in client coordinates of the parent window. The web view does not follow
    // its parent's size by itself, so each resize has to be passed on here.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                                 // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;                      // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;                       // 8
    // The pattern of the add_ and remove_ pairs in this header: add_ writes a token, and the
    // matching remove_ takes that token, not the handler. Without the token a single handler
    // cannot be taken off again.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* eventHandler,
                                                            EventRegistrationToken* token) = 0;    // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;  // 11
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;        // 12
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler* eventHandler,
                                                             EventRegistrationToken* token) = 0;   // 13
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;  // 14
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                   EventRegistrationToken* token) = 0;             // 15
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;           // 16
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler,
                                                    EventRegistrationToken* token) = 0;            // 17
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;          // 18
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;    // 20
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;                   // 21
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;                    // 22
    // Moving the parent window leaves the bounds as they are, since these are relative to it. The
    // runtime has to be told separately so that what it places on the screen itself, such as
    // drop-down lists, stays with the page.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                    // 23
    // Shuts the web view down at once, whatever references are still held. Releasing the pointers
    // is a separate step that is still needed afterwards, and calls that need the live web view no
    // longer work.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                                // 24
    // Hands out a counted reference, which the caller releases. Slot 25 lies 200 bytes into the
    // table on x64, where a slot takes 8 bytes.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;         // 25
};

// The longest table here, slots 3 to 57. One line added, dropped or swapped in the middle changes
// the slot of every method it passes, and the compiler cannot notice, because the signatures
// remain valid.
struct ICoreWebView2 : IUnknown {
    static constexpr GUID iid = guid("76eceacb-0462-4d94-ac83-423a6793775e");
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    // Needs a full URI with its scheme. The call returns before the page has loaded; how the
    // navigation goes on is told by the events, beginning with NavigationStarting.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;           // 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                                             EventRegistrationToken* token) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;  // 8
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                                                         EventRegistrationToken* token) = 0;      // 9
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;    // 10
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;       // 11
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;     // 12
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* eventHandler,
                                                         EventRegistrationToken* token) = 0;      // 13
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;    // 14
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;    // 16
    // Reports navigations of frames within the page, which add_NavigationStarting does not. A rule
    // meant for both has to be registered at both.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;   // 17
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;  // 18
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 19
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;  // 20
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(
        ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 21
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;    // 22
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;    // 24
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;       // 25
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;     // 26
    // The script runs in documents created after it was registered, not in the one already shown.
    // Registration is asynchronous, so a first page that depends on the script should be navigated
    // to only once the handler has been invoked.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;  // 28
    // Runs the script in the current document and reports the result to the handler. A null
    // handler is allowed where the result does not matter.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat,
                                                     IStream* imageStream,
                                                     ICoreWebView2CapturePreviewCompletedHandler* handler) = 0;  // 30
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;                                          // 31
    // The page receives this message as the value the JSON describes, whereas
    // PostWebMessageAsString delivers its text as a plain string. Text that is not valid JSON is
    // refused here.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;    // 32
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;  // 33
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR methodName, LPCWSTR parametersAsJson,
        ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) = 0;               // 36
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;              // 37
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;                   // 38
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;             // 39
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;                                         // 40
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;                                      // 41
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver) = 0;      // 42
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;                                           // 43
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                                                             EventRegistrationToken* token) = 0;  // 44
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 46
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;    // 47
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;                 // 48
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;  // 49
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;         // 50
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;                             // 51
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 52
    virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;  // 53
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;  // 54
    // The handler alone receives nothing: the event is raised only for requests that match a
    // filter added with AddWebResourceRequestedFilter, so both calls are needed.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 55
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;    // 56
    // `uri` is a pattern in which * stands for any run of characters and ? for one. The const on
    // both parameters concerns only the callee's copies and is not part of the signature. Slot 57
    // is at byte 456 of the table on x64.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;    // 57
};

// The properties come as pairs, each getter in an odd slot and its setter in the even one after
// it: script is 3 and 4, zoom control 17 and 18. The object belongs to one web view, so a new web
// view starts with the defaults again.
struct ICoreWebView2Settings : IUnknown {
    static constexpr GUID iid = guid("e562e4f0-d7fa-43ac-8d71-c05150499f00");
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;                          // 3
    // A change applies from the next navigation on and leaves the document already loaded as it
    // is. Settings meant for the first page are therefore made before Navigate.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;                           // 4
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;                  // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;                   // 6
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;   // 8
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;                    // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;                     // 10
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;                    // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;                     // 12
    // Parameter names, shortened here and in the pairs below, have no part in the ABI. Only the
    // order of the methods and the types of their parameters count.
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;                    // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;                     // 14
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;                            // 15
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;                             // 16
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;                             // 17
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;                              // 18
};

// Lent to the handler for one request. To answer after Invoke has returned, the handler holds both
// a reference to this object and the deferral from GetDeferral.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    static constexpr GUID iid = guid("453e667f-12c7-49d4-be6d-ddbe7956f57a");
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;     // 3
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;  // 4
    // If no response is set, the request takes its normal course to the network. A host that wants
    // to refuse a request has to set a response that says so.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;   // 5
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;              // 6
    // The runtime writes four bytes through this pointer, which is why the enum's underlying type
    // is fixed at 32 bits.
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;  // 7
};

// Describes the request as the page made it. The strings are new copies for the caller to free,
// while the stream and the headers object are counted references to release.
struct ICoreWebView2WebResourceRequest : IUnknown {
    static constexpr GUID iid = guid("97055cd4-512c-4264-8b5f-e3f446cea6a5");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                   // 3
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;                                   // 4
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;                             // 5
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;                             // 6
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;                         // 7
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;                          // 8
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 9
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
    static constexpr GUID iid = guid("e86cac0e-5523-465c-b536-8fb9fc8c8c60");
    // *value is the header's value, or an error HRESULT when the request has none.
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;  // 3
};

// Made by the environment (CreateWebResourceResponse) and handed back untouched;
// the test runtime reads it through these slots.
struct ICoreWebView2WebResourceResponse : IUnknown {
    static constexpr GUID iid = guid("aafcc94f-fa27-48fd-97df-830ef75aaec9");
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;                              // 3
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;                               // 4
    // The header object's type is only named, so the headers cannot be read one by one through
    // this declaration. They are given as text when the response is made, in the `headers`
    // argument of CreateWebResourceResponse.
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;     // 5
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;                             // 6
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;                              // 7
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;                      // 8
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;                      // 9
};

// A published COM interface is never extended in place. Later additions come as numbered
// interfaces with ids of their own, reached through QueryInterface, so these slots stay valid with
// newer runtimes.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    static constexpr GUID iid = guid("5b495469-e119-438a-9b18-7604f25f2e49");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                                          // 3
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;                    // 4
    // A server redirect raises the event again for the same navigation, with the new address in
    // get_Uri. A check of the address must therefore be made each time and not only at the first
    // event.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;                          // 5
    virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;  // 6
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;                                      // 7
    // TRUE stops the navigation and leaves the current document in place. The arguments offer no
    // deferral, so the decision has to be made before the handler returns.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                                       // 8
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr GUID iid = guid("34acb11c-fc37-4418-9132-f9c21d1eafb9");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                       // 3
    // Gives the runtime a web view of the host's to open the page in, in place of a window of its
    // own.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;    // 4
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;   // 5
    // TRUE without a web view from put_NewWindow means that no window opens at all. If neither is
    // set, the runtime opens a window of its own.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;                  // 6
};

struct ICoreWebView2Deferral : IUnknown {
    static constexpr GUID iid = guid("c10e7f7b-b585-46f0-a623-8befbf3e4ee0");
    // Ends the wait that GetDeferral began. Every path has to reach it, failures included, because
    // the page's request stays pending until then.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;  // 3
};

// The loader's exports (extern "C", __stdcall), looked up by name in
// WebView2Loader.dll beside the executable.
inline constexpr const char* create_environment_export = "CreateCoreWebView2EnvironmentWithOptions";
// A narrow string, because GetProcAddress takes export names only in that form. The comparison is
// case-sensitive, so the spelling must be exact.
inline constexpr const char* browser_version_export = "GetAvailableCoreWebView2BrowserVersionString";
// Wide, as file paths are in the Windows API. It is the bare file name, so the folder has to be
// put in front of it; otherwise the system's search order decides which file is loaded.
inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";

using CreateCoreWebView2EnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

// On success *versionInfo is the runtime's version (CoTaskMemFree it), or null when
// no runtime is installed.
using GetAvailableCoreWebView2BrowserVersionStringFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder,
                                                                                 LPWSTR* versionInfo);

}  // namespace cdm::win::wv2
