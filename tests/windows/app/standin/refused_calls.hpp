// The calls of the web view and frame interfaces that the host has no business making:
// each is recorded as "unexpected call <name>" and refused. The stand-in's web view and
// frames derive from these and implement only what the host uses.
#pragma once

#include <windows.h>

#include "platform/windows/webview2.hpp"
#include "standin/support.hpp"

namespace cdm::standin {

class WebViewCalls : public Counted<ICoreWebView2_11> {
public:
    explicit WebViewCalls(const char* kind) : Counted(kind) {}
    HRESULT STDMETHODCALLTYPE remove_ContextMenuRequested(EventRegistrationToken) override {
        return unexpected_call("remove_ContextMenuRequested");
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
        LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        return unexpected_call("CallDevToolsProtocolMethodForSession");
    }
    HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                                                               EventRegistrationToken*) override {
        return unexpected_call("add_BasicAuthenticationRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) override {
        return unexpected_call("remove_BasicAuthenticationRequested");
    }
    HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
        ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*, EventRegistrationToken*) override {
        return unexpected_call("add_IsDefaultDownloadDialogOpenChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) override {
        return unexpected_call("remove_IsDefaultDownloadDialogOpenChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override {
        return unexpected_call("get_IsDefaultDownloadDialogOpen");
    }
    HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override {
        return unexpected_call("OpenDefaultDownloadDialog");
    }
    HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override {
        return unexpected_call("CloseDefaultDownloadDialog");
    }
    HRESULT STDMETHODCALLTYPE
    get_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override {
        return unexpected_call("get_DefaultDownloadDialogCornerAlignment");
    }
    HRESULT STDMETHODCALLTYPE
    put_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override {
        return unexpected_call("put_DefaultDownloadDialogCornerAlignment");
    }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override {
        return unexpected_call("get_DefaultDownloadDialogMargin");
    }
    HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override {
        return unexpected_call("put_DefaultDownloadDialogMargin");
    }
    HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return unexpected_call("add_IsMutedChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) override {
        return unexpected_call("remove_IsMutedChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override { return unexpected_call("get_IsMuted"); }
    HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override { return unexpected_call("put_IsMuted"); }
    HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                                                                EventRegistrationToken*) override {
        return unexpected_call("add_IsDocumentPlayingAudioChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) override {
        return unexpected_call("remove_IsDocumentPlayingAudioChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override {
        return unexpected_call("get_IsDocumentPlayingAudio");
    }
    HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                         ICoreWebView2PrintToPdfCompletedHandler*) override {
        return unexpected_call("PrintToPdf");
    }
    HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override { return unexpected_call("OpenTaskManagerWindow"); }
    HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler*,
                                                             EventRegistrationToken*) override {
        return unexpected_call("add_ClientCertificateRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) override {
        return unexpected_call("remove_ClientCertificateRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
        return unexpected_call("remove_FrameCreated");
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*) override {
        return unexpected_call("add_DownloadStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
        return unexpected_call("remove_DownloadStarting");
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler*,
                                                              EventRegistrationToken*) override {
        return unexpected_call("add_WebResourceResponseReceived");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
        return unexpected_call("remove_WebResourceResponseReceived");
    }
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override {
        return unexpected_call("NavigateWithWebResourceRequest");
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override {
        return unexpected_call("add_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
        return unexpected_call("remove_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override {
        return unexpected_call("get_CookieManager");
    }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) override {
        return unexpected_call("get_Environment");
    }
    HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override {
        return unexpected_call("TrySuspend");
    }
    HRESULT STDMETHODCALLTYPE Resume() override { return unexpected_call("Resume"); }
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override { return unexpected_call("get_IsSuspended"); }
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                                COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
        return unexpected_call("SetVirtualHostNameToFolderMapping");
    }
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
        return unexpected_call("ClearVirtualHostNameToFolderMapping");
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return unexpected_call("get_Source"); }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return unexpected_call("NavigateToString"); }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        return unexpected_call("remove_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        return unexpected_call("add_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        return unexpected_call("remove_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override {
        return unexpected_call("add_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
        return unexpected_call("remove_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        return unexpected_call("add_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
        return unexpected_call("remove_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        return unexpected_call("add_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return unexpected_call("remove_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                          EventRegistrationToken*) override {
        return unexpected_call("add_FrameNavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        return unexpected_call("remove_FrameNavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                           EventRegistrationToken*) override {
        return unexpected_call("add_FrameNavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
        return unexpected_call("remove_FrameNavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        return unexpected_call("remove_ScriptDialogOpening");
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      EventRegistrationToken*) override {
        return unexpected_call("add_PermissionRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        return unexpected_call("remove_PermissionRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
        return unexpected_call("remove_ProcessFailed");
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        return unexpected_call("RemoveScriptToExecuteOnDocumentCreated");
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override {
        return unexpected_call("CapturePreview");
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        return unexpected_call("remove_WebMessageReceived");
    }
    HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        return unexpected_call("CallDevToolsProtocolMethod");
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return unexpected_call("get_BrowserProcessId"); }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return unexpected_call("get_CanGoBack"); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return unexpected_call("get_CanGoForward"); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return unexpected_call("GoBack"); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return unexpected_call("GoForward"); }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                               ICoreWebView2DevToolsProtocolEventReceiver**) override {
        return unexpected_call("GetDevToolsProtocolEventReceiver");
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return unexpected_call("Stop"); }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
        return unexpected_call("remove_NewWindowRequested");
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                       EventRegistrationToken*) override {
        return unexpected_call("add_DocumentTitleChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
        return unexpected_call("remove_DocumentTitleChanged");
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return unexpected_call("get_DocumentTitle"); }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        return unexpected_call("AddHostObjectToScript");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        return unexpected_call("RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return unexpected_call("OpenDevToolsWindow"); }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
        return unexpected_call("add_ContainsFullScreenElementChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        return unexpected_call("remove_ContainsFullScreenElementChanged");
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override {
        return unexpected_call("get_ContainsFullScreenElement");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        return unexpected_call("remove_WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        return unexpected_call("RemoveWebResourceRequestedFilter");
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        return unexpected_call("add_WindowCloseRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
        return unexpected_call("remove_WindowCloseRequested");
    }
};

class FrameCalls : public Counted<ICoreWebView2Frame2> {
public:
    explicit FrameCalls(const char* kind) : Counted(kind) {}
    HRESULT STDMETHODCALLTYPE add_NameChanged(ICoreWebView2FrameNameChangedEventHandler*,
                                              EventRegistrationToken*) override {
        return unexpected_call("Frame add_NameChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override {
        return unexpected_call("Frame remove_NameChanged");
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32, LPCWSTR*) override {
        return unexpected_call("Frame AddHostObjectToScriptWithOrigins");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        return unexpected_call("Frame RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken) override {
        return unexpected_call("Frame remove_Destroyed");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override {
        return unexpected_call("Frame add_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        return unexpected_call("Frame remove_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        return unexpected_call("Frame add_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        return unexpected_call("Frame remove_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        return unexpected_call("Frame add_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        return unexpected_call("Frame remove_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override {
        return unexpected_call("Frame add_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
        return unexpected_call("Frame remove_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        return unexpected_call("Frame ExecuteScript");
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        return unexpected_call("Frame remove_WebMessageReceived");
    }
};

}  // namespace cdm::standin
