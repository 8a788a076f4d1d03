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
        CDM_UI_THREAD_ONLY("remove_ContextMenuRequested");
        return unexpected_call("remove_ContextMenuRequested");
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethodForSession(
        LPCWSTR, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("CallDevToolsProtocolMethodForSession");
        return unexpected_call("CallDevToolsProtocolMethodForSession");
    }
    HRESULT STDMETHODCALLTYPE add_BasicAuthenticationRequested(ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                                                               EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_BasicAuthenticationRequested");
        return unexpected_call("add_BasicAuthenticationRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_BasicAuthenticationRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_BasicAuthenticationRequested");
        return unexpected_call("remove_BasicAuthenticationRequested");
    }
    HRESULT STDMETHODCALLTYPE add_IsDefaultDownloadDialogOpenChanged(
        ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*, EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_IsDefaultDownloadDialogOpenChanged");
        return unexpected_call("add_IsDefaultDownloadDialogOpenChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsDefaultDownloadDialogOpenChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_IsDefaultDownloadDialogOpenChanged");
        return unexpected_call("remove_IsDefaultDownloadDialogOpenChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsDefaultDownloadDialogOpen(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_IsDefaultDownloadDialogOpen");
        return unexpected_call("get_IsDefaultDownloadDialogOpen");
    }
    HRESULT STDMETHODCALLTYPE OpenDefaultDownloadDialog() override {
        CDM_UI_THREAD_ONLY("OpenDefaultDownloadDialog");
        return unexpected_call("OpenDefaultDownloadDialog");
    }
    HRESULT STDMETHODCALLTYPE CloseDefaultDownloadDialog() override {
        CDM_UI_THREAD_ONLY("CloseDefaultDownloadDialog");
        return unexpected_call("CloseDefaultDownloadDialog");
    }
    HRESULT STDMETHODCALLTYPE
    get_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) override {
        CDM_UI_THREAD_ONLY("get_DefaultDownloadDialogCornerAlignment");
        return unexpected_call("get_DefaultDownloadDialogCornerAlignment");
    }
    HRESULT STDMETHODCALLTYPE
    put_DefaultDownloadDialogCornerAlignment(COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) override {
        CDM_UI_THREAD_ONLY("put_DefaultDownloadDialogCornerAlignment");
        return unexpected_call("put_DefaultDownloadDialogCornerAlignment");
    }
    HRESULT STDMETHODCALLTYPE get_DefaultDownloadDialogMargin(POINT*) override {
        CDM_UI_THREAD_ONLY("get_DefaultDownloadDialogMargin");
        return unexpected_call("get_DefaultDownloadDialogMargin");
    }
    HRESULT STDMETHODCALLTYPE put_DefaultDownloadDialogMargin(POINT) override {
        CDM_UI_THREAD_ONLY("put_DefaultDownloadDialogMargin");
        return unexpected_call("put_DefaultDownloadDialogMargin");
    }
    HRESULT STDMETHODCALLTYPE add_IsMutedChanged(ICoreWebView2IsMutedChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_IsMutedChanged");
        return unexpected_call("add_IsMutedChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsMutedChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_IsMutedChanged");
        return unexpected_call("remove_IsMutedChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsMuted(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_IsMuted");
        return unexpected_call("get_IsMuted");
    }
    HRESULT STDMETHODCALLTYPE put_IsMuted(BOOL) override {
        CDM_UI_THREAD_ONLY("put_IsMuted");
        return unexpected_call("put_IsMuted");
    }
    HRESULT STDMETHODCALLTYPE add_IsDocumentPlayingAudioChanged(ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                                                                EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_IsDocumentPlayingAudioChanged");
        return unexpected_call("add_IsDocumentPlayingAudioChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_IsDocumentPlayingAudioChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_IsDocumentPlayingAudioChanged");
        return unexpected_call("remove_IsDocumentPlayingAudioChanged");
    }
    HRESULT STDMETHODCALLTYPE get_IsDocumentPlayingAudio(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_IsDocumentPlayingAudio");
        return unexpected_call("get_IsDocumentPlayingAudio");
    }
    HRESULT STDMETHODCALLTYPE PrintToPdf(LPCWSTR, ICoreWebView2PrintSettings*,
                                         ICoreWebView2PrintToPdfCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("PrintToPdf");
        return unexpected_call("PrintToPdf");
    }
    HRESULT STDMETHODCALLTYPE OpenTaskManagerWindow() override {
        CDM_UI_THREAD_ONLY("OpenTaskManagerWindow");
        return unexpected_call("OpenTaskManagerWindow");
    }
    HRESULT STDMETHODCALLTYPE add_ClientCertificateRequested(ICoreWebView2ClientCertificateRequestedEventHandler*,
                                                             EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ClientCertificateRequested");
        return unexpected_call("add_ClientCertificateRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_ClientCertificateRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ClientCertificateRequested");
        return unexpected_call("remove_ClientCertificateRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_FrameCreated");
        return unexpected_call("remove_FrameCreated");
    }
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler*,
                                                   EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_DownloadStarting");
        return unexpected_call("add_DownloadStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_DownloadStarting");
        return unexpected_call("remove_DownloadStarting");
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(ICoreWebView2WebResourceResponseReceivedEventHandler*,
                                                              EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_WebResourceResponseReceived");
        return unexpected_call("add_WebResourceResponseReceived");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_WebResourceResponseReceived");
        return unexpected_call("remove_WebResourceResponseReceived");
    }
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override {
        CDM_UI_THREAD_ONLY("NavigateWithWebResourceRequest");
        return unexpected_call("NavigateWithWebResourceRequest");
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_DOMContentLoaded");
        return unexpected_call("add_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_DOMContentLoaded");
        return unexpected_call("remove_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override {
        CDM_UI_THREAD_ONLY("get_CookieManager");
        return unexpected_call("get_CookieManager");
    }
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment**) override {
        CDM_UI_THREAD_ONLY("get_Environment");
        return unexpected_call("get_Environment");
    }
    HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("TrySuspend");
        return unexpected_call("TrySuspend");
    }
    HRESULT STDMETHODCALLTYPE Resume() override {
        CDM_UI_THREAD_ONLY("Resume");
        return unexpected_call("Resume");
    }
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_IsSuspended");
        return unexpected_call("get_IsSuspended");
    }
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                                COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) override {
        CDM_UI_THREAD_ONLY("SetVirtualHostNameToFolderMapping");
        return unexpected_call("SetVirtualHostNameToFolderMapping");
    }
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("ClearVirtualHostNameToFolderMapping");
        return unexpected_call("ClearVirtualHostNameToFolderMapping");
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override {
        CDM_UI_THREAD_ONLY("get_Source");
        return unexpected_call("get_Source");
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("NavigateToString");
        return unexpected_call("NavigateToString");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NavigationStarting");
        return unexpected_call("remove_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ContentLoading");
        return unexpected_call("add_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ContentLoading");
        return unexpected_call("remove_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                                EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_SourceChanged");
        return unexpected_call("add_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_SourceChanged");
        return unexpected_call("remove_SourceChanged");
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                                 EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_HistoryChanged");
        return unexpected_call("add_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_HistoryChanged");
        return unexpected_call("remove_HistoryChanged");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_NavigationCompleted");
        return unexpected_call("add_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NavigationCompleted");
        return unexpected_call("remove_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler*,
                                                          EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_FrameNavigationStarting");
        return unexpected_call("add_FrameNavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_FrameNavigationStarting");
        return unexpected_call("remove_FrameNavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                           EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_FrameNavigationCompleted");
        return unexpected_call("add_FrameNavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_FrameNavigationCompleted");
        return unexpected_call("remove_FrameNavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ScriptDialogOpening");
        return unexpected_call("remove_ScriptDialogOpening");
    }
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                      EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_PermissionRequested");
        return unexpected_call("add_PermissionRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_PermissionRequested");
        return unexpected_call("remove_PermissionRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ProcessFailed");
        return unexpected_call("remove_ProcessFailed");
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("RemoveScriptToExecuteOnDocumentCreated");
        return unexpected_call("RemoveScriptToExecuteOnDocumentCreated");
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                             ICoreWebView2CapturePreviewCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("CapturePreview");
        return unexpected_call("CapturePreview");
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_WebMessageReceived");
        return unexpected_call("remove_WebMessageReceived");
    }
    HRESULT STDMETHODCALLTYPE
    CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("CallDevToolsProtocolMethod");
        return unexpected_call("CallDevToolsProtocolMethod");
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override {
        CDM_UI_THREAD_ONLY("get_BrowserProcessId");
        return unexpected_call("get_BrowserProcessId");
    }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_CanGoBack");
        return unexpected_call("get_CanGoBack");
    }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_CanGoForward");
        return unexpected_call("get_CanGoForward");
    }
    HRESULT STDMETHODCALLTYPE GoBack() override {
        CDM_UI_THREAD_ONLY("GoBack");
        return unexpected_call("GoBack");
    }
    HRESULT STDMETHODCALLTYPE GoForward() override {
        CDM_UI_THREAD_ONLY("GoForward");
        return unexpected_call("GoForward");
    }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                               ICoreWebView2DevToolsProtocolEventReceiver**) override {
        CDM_UI_THREAD_ONLY("GetDevToolsProtocolEventReceiver");
        return unexpected_call("GetDevToolsProtocolEventReceiver");
    }
    HRESULT STDMETHODCALLTYPE Stop() override {
        CDM_UI_THREAD_ONLY("Stop");
        return unexpected_call("Stop");
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NewWindowRequested");
        return unexpected_call("remove_NewWindowRequested");
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                       EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_DocumentTitleChanged");
        return unexpected_call("add_DocumentTitleChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_DocumentTitleChanged");
        return unexpected_call("remove_DocumentTitleChanged");
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override {
        CDM_UI_THREAD_ONLY("get_DocumentTitle");
        return unexpected_call("get_DocumentTitle");
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
        CDM_UI_THREAD_ONLY("AddHostObjectToScript");
        return unexpected_call("AddHostObjectToScript");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("RemoveHostObjectFromScript");
        return unexpected_call("RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        CDM_UI_THREAD_ONLY("OpenDevToolsWindow");
        return unexpected_call("OpenDevToolsWindow");
    }
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
        ICoreWebView2ContainsFullScreenElementChangedEventHandler*, EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ContainsFullScreenElementChanged");
        return unexpected_call("add_ContainsFullScreenElementChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ContainsFullScreenElementChanged");
        return unexpected_call("remove_ContainsFullScreenElementChanged");
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override {
        CDM_UI_THREAD_ONLY("get_ContainsFullScreenElement");
        return unexpected_call("get_ContainsFullScreenElement");
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_WebResourceRequested");
        return unexpected_call("remove_WebResourceRequested");
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
        CDM_UI_THREAD_ONLY("RemoveWebResourceRequestedFilter");
        return unexpected_call("RemoveWebResourceRequestedFilter");
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                       EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_WindowCloseRequested");
        return unexpected_call("add_WindowCloseRequested");
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_WindowCloseRequested");
        return unexpected_call("remove_WindowCloseRequested");
    }
};

class FrameCalls : public Counted<ICoreWebView2Frame2> {
public:
    explicit FrameCalls(const char* kind) : Counted(kind) {}
    HRESULT STDMETHODCALLTYPE add_NameChanged(ICoreWebView2FrameNameChangedEventHandler*,
                                              EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_NameChanged");
        return unexpected_call("Frame add_NameChanged");
    }
    HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NameChanged");
        return unexpected_call("Frame remove_NameChanged");
    }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScriptWithOrigins(LPCWSTR, VARIANT*, UINT32, LPCWSTR*) override {
        CDM_UI_THREAD_ONLY("AddHostObjectToScriptWithOrigins");
        return unexpected_call("Frame AddHostObjectToScriptWithOrigins");
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
        CDM_UI_THREAD_ONLY("RemoveHostObjectFromScript");
        return unexpected_call("Frame RemoveHostObjectFromScript");
    }
    HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_Destroyed");
        return unexpected_call("Frame remove_Destroyed");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2FrameNavigationStartingEventHandler*,
                                                     EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_NavigationStarting");
        return unexpected_call("Frame add_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NavigationStarting");
        return unexpected_call("Frame remove_NavigationStarting");
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2FrameContentLoadingEventHandler*,
                                                 EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_ContentLoading");
        return unexpected_call("Frame add_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_ContentLoading");
        return unexpected_call("Frame remove_ContentLoading");
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2FrameNavigationCompletedEventHandler*,
                                                      EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_NavigationCompleted");
        return unexpected_call("Frame add_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_NavigationCompleted");
        return unexpected_call("Frame remove_NavigationCompleted");
    }
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2FrameDOMContentLoadedEventHandler*,
                                                   EventRegistrationToken*) override {
        CDM_UI_THREAD_ONLY("add_DOMContentLoaded");
        return unexpected_call("Frame add_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_DOMContentLoaded");
        return unexpected_call("Frame remove_DOMContentLoaded");
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override {
        CDM_UI_THREAD_ONLY("ExecuteScript");
        return unexpected_call("Frame ExecuteScript");
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
        CDM_UI_THREAD_ONLY("remove_WebMessageReceived");
        return unexpected_call("Frame remove_WebMessageReceived");
    }
};

}  // namespace cdm::standin
