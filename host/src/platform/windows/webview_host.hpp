// The main window's WebView2, made in the spine's sequence: the environment (data
// folder, runtime switches), the controller filling the client area in the page's
// colour, browser keys, zoom and the developer tools off, the bridge script at document
// creation, the request filter through which the page is served, and the message
// channel that carries bridge calls; then the spine opens the page.
//
// Page requests arrive through WebResourceRequested on the UI thread. Each takes a
// deferral and goes to the spine (carry_page); the response is made and the deferral
// completed back on the UI thread, the body as a memory stream.
//
// Bridge calls arrive as messages (WebMessageReceived, of the top document or of a
// frame), the calling document's origin taken from the message's source address. The
// spine carries them, and each answer goes back as a message to the document or frame
// that sent the call.
//
// What the runtime reports (navigations, new windows, keys, menus, the page's alerts)
// is decided by the spine; a process that failed is the shell's to report to it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/app_identity.hpp"
#include "os/windows/win32.hpp"
#include "platform/windows/com.hpp"
#include "platform/windows/folder_field.hpp"
#include "platform/windows/main_window.hpp"
#include "platform/windows/runtime_check.hpp"
#include "platform/windows/webview2.hpp"
#include "spine/spine.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::win {

// The runtime switches the host starts the web view with when none are configured.
inline constexpr const char* default_browser_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// What the runtime reports when one of its processes fails.
struct ProcessFailure {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

struct WebViewSetup {
    std::wstring user_data_folder;  // empty: the runtime's default
    std::wstring browser_arguments;
    std::vector<std::wstring> scripts;  // run at the creation of every document
};

// The system's description of an HRESULT, with its code.
inline std::string hresult_text(HRESULT hr) { return os::win32::describe_with_code(static_cast<DWORD>(hr)); }

// %LOCALAPPDATA%\<identifier>, or empty when the folder cannot be resolved.
std::wstring user_data_folder(const std::string& identifier);

class WebViewHost {
public:
    // UI thread. Starts creating the environment and the controller; `fail` is called
    // (on the UI thread) with the error text when either cannot be made. The spine
    // and `ui` outlive the host; work of the runtime's events that may open a dialog
    // runs through `ui`, once the event has returned.
    static std::unique_ptr<WebViewHost> start(const Loader& loader, MainWindow& window, spine::Spine& spine,
                                              transport::UiDispatcher& ui, WebViewSetup setup,
                                              std::function<void(std::string)> fail);
    ~WebViewHost();
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    // UI thread: called when the runtime reports that one of its processes failed
    // (ProcessFailed), from within the runtime's event.
    std::function<void(ProcessFailure)> on_process_failed;

    // UI thread, for the spine's primitives: a new document at the address (a failure
    // is the start's); the same document again (a new renderer when its own ended);
    // one of the host's scripts, its result dropped; the keyboard focus in the view.
    void navigate(const std::string& url);
    HRESULT reload();
    void run_script(const std::string& script);
    void take_focus();

private:
    WebViewHost() = default;
    void on_environment(ComPtr<ICoreWebView2Environment> environment);
    void on_controller(ComPtr<ICoreWebView2Controller> controller);
    // The document-creation scripts added, then the page opened once the runtime has
    // taken them all; false when one cannot be added (the failure is reported).
    bool install_scripts();
    void navigate_when_scripts_are_in();
    HRESULT on_request(ICoreWebView2WebResourceRequestedEventArgs* args);
    void serve_page(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args, std::string url);
    // A message of the top document (frame 0) or of a frame the host watches.
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args, std::uint32_t frame);
    // A folder dropped on the page, handed over by the host's script in it.
    void on_folder_drop(ICoreWebView2WebMessageReceivedEventArgs* args, ICoreWebView2ObjectCollectionView* objects,
                        std::uint32_t frame);
    // S_FALSE when the document or frame is gone.
    HRESULT post_answer(std::uint32_t frame, const std::wstring& message);
    bool watch_frames();
    // The view's colour and settings; then the watches of what the runtime reports,
    // false when one cannot be set up (the failure is reported).
    void apply_settings();
    bool watch_keys_menus_and_dialogs();
    bool watch_navigation_and_processes();
    HRESULT on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args);
    void on_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
    void fit_to_window();

    MainWindow* window_ = nullptr;
    spine::Spine* spine_ = nullptr;
    transport::UiDispatcher* ui_ = nullptr;
    WebViewSetup setup_;
    std::function<void(std::string)> fail_;
    ComPtr<ICoreWebView2Environment> environment_;
    ComPtr<ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> webview_;
    std::size_t scripts_pending_ = 0;
    // Frames whose calls are carried, by the host's own number (0 is the top document).
    std::map<std::uint32_t, ComPtr<ICoreWebView2Frame2>> frames_;
    std::uint32_t last_frame_ = 0;
    std::uint64_t document_ = 0;  // the top document's number, counted by ContentLoading
    std::unique_ptr<FolderField> folder_field_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cdm::win
