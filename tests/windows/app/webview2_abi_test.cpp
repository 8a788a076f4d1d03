// Pins the vtable slot of every WebView2 method the host or the test runtime calls,
// and the interface ids, as compiled: a call through the declared interface lands on
// a probe object whose vtable records which slot was reached.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/windows/webview2_abi.hpp"

namespace wv2 = cdm::win::wv2;

namespace {

// Slot index written by the last record_slot that ran. Slots count from 0, so -1 can only mean
// that no call has landed since the last reset.
int g_reached = -1;

// Each N yields a distinct function, so the address held in a vtable entry is enough to tell which
// slot was called. The body uses neither the object pointer nor any further argument a caller
// passes, which is why the cases below can hand over null pointers.
template <int N>
HRESULT STDMETHODCALLTYPE record_slot(void*) {
    g_reached = N;
    return S_OK;
}

// Expands the sequence 0, 1, 2 and so on into one entry per number, so element N points at the
// function that stores N. The reinterpret_cast is not allowed in a constant expression, so the
// resulting table can be const but not constexpr.
template <int... N>
constexpr auto make_vtable(std::integer_sequence<int, N...>) {
    return std::array<void*, sizeof...(N)>{reinterpret_cast<void*>(&record_slot<N>)...};
}

// An object laid out like a COM object: a pointer to its vtable, nothing else.
struct Probe {
    // Must stay the first member: a virtual call reads the object's first pointer as its vtable
    // and then indexes into it.
    void* const* vtable;
};
// Slots 0 to 63. The highest slot expected below is 57; a case for slot 64 or above needs a longer
// sequence, or the call would read beyond the table.
const auto probe_vtable = make_vtable(std::make_integer_sequence<int, 64>{});

// Relabels the probe's address as an interface pointer without creating an I. The result is good
// only for virtual calls while the probe is alive, since there is no interface state behind it.
template <class I>
I* probe_as(Probe& probe) {
    return reinterpret_cast<I*>(&probe);
}

// One expected position. The std::function hides the interface type, so cases for different
// interfaces can share one array and one loop.
struct SlotCase {
    const char* method;
    // Zero-based index in the whole vtable. IUnknown takes 0 to 2, so an interface deriving
    // directly from it has its first own method at 3.
    int slot;
    std::function<void(Probe&)> call;
};

template <class I, class F>
SlotCase slot_case(const char* method, int slot, F f) {
    // f is captured by value because the stored function runs long after this parameter is gone.
    return {method, slot, [f](Probe& p) { f(probe_as<I>(p)); }};
}

using namespace wv2;
const RECT some_rect{1, 2, 3, 4};
// Shared by all the add_ cases. Only its address is passed, and the recording functions never
// write through it.
EventRegistrationToken token{};

// The slot numbers are written by hand and not derived from the header, so they act as an
// independent check on its declaration order. For example, Controller::put_Bounds at 6 is the
// fourth method after IUnknown's three: 3, 4, 5, 6. Adding, dropping or swapping a declaration
// ahead of it would make the call land elsewhere. A newly used method needs its own line here.
const SlotCase slot_cases[] = {
    // Implemented by the host, called by the runtime.
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::get_AdditionalBrowserArguments", 3, [](auto* i) { i->get_AdditionalBrowserArguments(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::put_AdditionalBrowserArguments", 4, [](auto* i) { i->put_AdditionalBrowserArguments(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::get_Language", 5, [](auto* i) { i->get_Language(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::put_Language", 6, [](auto* i) { i->put_Language(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::get_TargetCompatibleBrowserVersion", 7, [](auto* i) { i->get_TargetCompatibleBrowserVersion(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::put_TargetCompatibleBrowserVersion", 8, [](auto* i) { i->put_TargetCompatibleBrowserVersion(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount", 9, [](auto* i) { i->get_AllowSingleSignOnUsingOSPrimaryAccount(nullptr); }),
    slot_case<ICoreWebView2EnvironmentOptions>("EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount", 10, [](auto* i) { i->put_AllowSingleSignOnUsingOSPrimaryAccount(FALSE); }),
    slot_case<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>("EnvironmentCompletedHandler::Invoke", 3, [](auto* i) { i->Invoke(S_OK, nullptr); }),
    slot_case<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>("ControllerCompletedHandler::Invoke", 3, [](auto* i) { i->Invoke(S_OK, nullptr); }),
    slot_case<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>("AddScriptCompletedHandler::Invoke", 3, [](auto* i) { i->Invoke(S_OK, nullptr); }),
    slot_case<ICoreWebView2WebResourceRequestedEventHandler>("WebResourceRequestedEventHandler::Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }),
    slot_case<ICoreWebView2NavigationStartingEventHandler>("NavigationStartingEventHandler::Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }),
    slot_case<ICoreWebView2NewWindowRequestedEventHandler>("NewWindowRequestedEventHandler::Invoke", 3, [](auto* i) { i->Invoke(nullptr, nullptr); }),
    // Called by the host.
    slot_case<ICoreWebView2Environment>("Environment::CreateCoreWebView2Controller", 3, [](auto* i) { i->CreateCoreWebView2Controller(nullptr, nullptr); }),
    slot_case<ICoreWebView2Environment>("Environment::CreateWebResourceResponse", 4, [](auto* i) { i->CreateWebResourceResponse(nullptr, 200, nullptr, nullptr, nullptr); }),
    slot_case<ICoreWebView2Controller>("Controller::put_IsVisible", 4, [](auto* i) { i->put_IsVisible(TRUE); }),
    slot_case<ICoreWebView2Controller>("Controller::put_Bounds", 6, [](auto* i) { i->put_Bounds(some_rect); }),
    slot_case<ICoreWebView2Controller>("Controller::MoveFocus", 12, [](auto* i) { i->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }),
    slot_case<ICoreWebView2Controller>("Controller::NotifyParentWindowPositionChanged", 23, [](auto* i) { i->NotifyParentWindowPositionChanged(); }),
    slot_case<ICoreWebView2Controller>("Controller::Close", 24, [](auto* i) { i->Close(); }),
    slot_case<ICoreWebView2Controller>("Controller::get_CoreWebView2", 25, [](auto* i) { i->get_CoreWebView2(nullptr); }),
    slot_case<ICoreWebView2>("CoreWebView2::get_Settings", 3, [](auto* i) { i->get_Settings(nullptr); }),
    slot_case<ICoreWebView2>("CoreWebView2::Navigate", 5, [](auto* i) { i->Navigate(nullptr); }),
    slot_case<ICoreWebView2>("CoreWebView2::add_NavigationStarting", 7, [](auto* i) { i->add_NavigationStarting(nullptr, &token); }),
    slot_case<ICoreWebView2>("CoreWebView2::add_NewWindowRequested", 44, [](auto* i) { i->add_NewWindowRequested(nullptr, &token); }),
    slot_case<ICoreWebView2>("CoreWebView2::AddScriptToExecuteOnDocumentCreated", 27, [](auto* i) { i->AddScriptToExecuteOnDocumentCreated(nullptr, nullptr); }),
    slot_case<ICoreWebView2>("CoreWebView2::add_WebResourceRequested", 55, [](auto* i) { i->add_WebResourceRequested(nullptr, &token); }),
    slot_case<ICoreWebView2>("CoreWebView2::AddWebResourceRequestedFilter", 57, [](auto* i) { i->AddWebResourceRequestedFilter(nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL); }),
    slot_case<ICoreWebView2Settings>("Settings::put_IsZoomControlEnabled", 18, [](auto* i) { i->put_IsZoomControlEnabled(FALSE); }),
    slot_case<ICoreWebView2WebResourceRequestedEventArgs>("WebResourceRequestedEventArgs::get_Request", 3, [](auto* i) { i->get_Request(nullptr); }),
    slot_case<ICoreWebView2WebResourceRequestedEventArgs>("WebResourceRequestedEventArgs::put_Response", 5, [](auto* i) { i->put_Response(nullptr); }),
    slot_case<ICoreWebView2WebResourceRequestedEventArgs>("WebResourceRequestedEventArgs::GetDeferral", 6, [](auto* i) { i->GetDeferral(nullptr); }),
    slot_case<ICoreWebView2WebResourceRequest>("WebResourceRequest::get_Uri", 3, [](auto* i) { i->get_Uri(nullptr); }),
    slot_case<ICoreWebView2WebResourceRequest>("WebResourceRequest::get_Content", 7, [](auto* i) { i->get_Content(nullptr); }),
    slot_case<ICoreWebView2WebResourceRequest>("WebResourceRequest::get_Headers", 9, [](auto* i) { i->get_Headers(nullptr); }),
    slot_case<ICoreWebView2HttpRequestHeaders>("HttpRequestHeaders::GetHeader", 3, [](auto* i) { i->GetHeader(nullptr, nullptr); }),
    slot_case<ICoreWebView2Deferral>("Deferral::Complete", 3, [](auto* i) { i->Complete(); }),
    slot_case<ICoreWebView2NavigationStartingEventArgs>("NavigationStartingEventArgs::get_Uri", 3, [](auto* i) { i->get_Uri(nullptr); }),
    slot_case<ICoreWebView2NavigationStartingEventArgs>("NavigationStartingEventArgs::put_Cancel", 8, [](auto* i) { i->put_Cancel(TRUE); }),
    slot_case<ICoreWebView2NewWindowRequestedEventArgs>("NewWindowRequestedEventArgs::put_Handled", 6, [](auto* i) { i->put_Handled(TRUE); }),
    // Read by the test runtime from the response the host made.
    slot_case<ICoreWebView2WebResourceResponse>("WebResourceResponse::get_Content", 3, [](auto* i) { i->get_Content(nullptr); }),
    slot_case<ICoreWebView2WebResourceResponse>("WebResourceResponse::get_StatusCode", 6, [](auto* i) { i->get_StatusCode(nullptr); }),
    slot_case<ICoreWebView2WebResourceResponse>("WebResourceResponse::get_ReasonPhrase", 8, [](auto* i) { i->get_ReasonPhrase(nullptr); }),
};

TEST(WebView2Abi, EveryCalledMethodSitsInItsPublishedSlot) {
    for (const auto& c : slot_cases) {
        Probe probe{probe_vtable.data()};
        // Many neighbouring cases expect the same number, often 3. Without the reset, a call that
        // reached no slot would pass on the value left by the case before.
        g_reached = -1;
        c.call(probe);
        // EXPECT lets the loop go on after a mismatch, so one run reports every misplaced method
        // by name.
        EXPECT_EQ(g_reached, c.slot) << c.method;
    }
}

TEST(WebView2Abi, IUnknownKeepsTheFirstThreeSlots) {
    Probe probe{probe_vtable.data()};
    // The static_cast compiles only if ICoreWebView2 derives from IUnknown, so the base
    // relationship is checked along with the order.
    auto* unknown = static_cast<IUnknown*>(probe_as<ICoreWebView2>(probe));
    // One reset is enough here: the three expected values differ, so a call that recorded nothing
    // would leave the previous number and fail its check.
    g_reached = -1;
    unknown->QueryInterface(ICoreWebView2::iid, nullptr);
    EXPECT_EQ(g_reached, 0);
    // No reference is counted. The probe is a local, and Release only records its slot, so nothing
    // is destroyed.
    unknown->AddRef();
    EXPECT_EQ(g_reached, 1);
    unknown->Release();
    EXPECT_EQ(g_reached, 2);
}

// Gives the id in registry form, braces included, with upper-case hex digits; expected strings
// must use the same case.
std::string text_of(const GUID& g) {
    // The text takes 38 characters plus the terminator, so 40 is enough. Zero-filling leaves an
    // empty string to compare if the conversion writes nothing.
    wchar_t wide[40] = {};
    StringFromGUID2(g, wide, 40);
    std::string out;
    // Narrowing loses nothing, as braces, hyphens and hex digits are all ASCII.
    for (const wchar_t* p = wide; *p; ++p) out.push_back(static_cast<char>(*p));
    return out;
}

TEST(WebView2Abi, InterfaceIdsAreTheReleaseOnes) {
    const std::pair<GUID, const char*> ids[] = {
        {ICoreWebView2EnvironmentOptions::iid, "{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}"},
        {ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid, "{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}"},
        {ICoreWebView2Environment::iid, "{B96D755E-0319-4E92-A296-23436F46A1FC}"},
        {ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid, "{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}"},
        {ICoreWebView2Controller::iid, "{4D00C0D1-9434-4EB6-8078-8697A560334F}"},
        {ICoreWebView2::iid, "{76ECEACB-0462-4D94-AC83-423A6793775E}"},
        {ICoreWebView2Settings::iid, "{E562E4F0-D7FA-43AC-8D71-C05150499F00}"},
        {ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid, "{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}"},
        {ICoreWebView2WebResourceRequestedEventHandler::iid, "{AB00B74C-15F1-4646-80E8-E76341D25D71}"},
        {ICoreWebView2WebResourceRequestedEventArgs::iid, "{453E667F-12C7-49D4-BE6D-DDBE7956F57A}"},
        {ICoreWebView2WebResourceRequest::iid, "{97055CD4-512C-4264-8B5F-E3F446CEA6A5}"},
        {ICoreWebView2HttpRequestHeaders::iid, "{E86CAC0E-5523-465C-B536-8FB9FC8C8C60}"},
        {ICoreWebView2WebResourceResponse::iid, "{AAFCC94F-FA27-48FD-97DF-830EF75AAEC9}"},
        {ICoreWebView2Deferral::iid, "{C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0}"},
        {ICoreWebView2NavigationStartingEventHandler::iid, "{9ADBE429-F36D-432B-9DDC-F8881FBD76E3}"},
        {ICoreWebView2NavigationStartingEventArgs::iid, "{5B495469-E119-438A-9B18-7604F25F2E49}"},
        {ICoreWebView2NewWindowRequestedEventHandler::iid, "{D4C185FE-C81C-4989-97AF-2D3FA7AB5651}"},
        {ICoreWebView2NewWindowRequestedEventArgs::iid, "{34ACB11C-FC37-4418-9132-F9C21D1EAFB9}"},
    };
    // Comparing text instead of raw GUIDs makes a failure print both ids readably. The left side
    // is a std::string, so contents are compared, not pointers.
    for (const auto& [id, text] : ids) EXPECT_EQ(text_of(id), text);
}

TEST(WebView2Abi, EnumsAreThirtyTwoBitsAndStructsPassedByValueKeepTheirSize) {
    // The size checks stop the build, while the value checks further down fail at run time. A
    // different size would change how an argument is passed even with every slot correct.
    static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_CONTEXT) == 4);
    static_assert(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4);
    static_assert(sizeof(EventRegistrationToken) == 8);
    // Four 32-bit LONGs, passed by value to put_Bounds.
    static_assert(sizeof(RECT) == 16);
    EXPECT_EQ(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, 0);
    // Checking a later value as well as zero catches a shift in the enumerators between them when
    // those are numbered implicitly.
    EXPECT_EQ(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER, 16);
}

}  // namespace
