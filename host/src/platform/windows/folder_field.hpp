// The page's folder field filled from the desktop: Ctrl+O in the window (and the
// "Choose Folder…" entry of the field's context menu) opens the system's folder
// chooser, modal to the window and starting in the field's folder when it exists; a
// folder dragged from another program onto the page, handed over by the host's script
// there (WebViewHost::on_folder_drop), fills the field too. The spine
// fills the field with the chosen path as typing would (the page gets an `input`
// event), or says why a folder's name cannot be used; the field is read and its focus
// checked through the spine's scripts. The page's own script and markup are not
// involved.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/windows/com.hpp"
#include "platform/windows/webview2.hpp"
#include "spine/spine.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::win {

// The chooser's title.
inline constexpr const wchar_t* chooser_title = L"Choose Folder";

class FolderField {
public:
    // `window`: the main window, which owns the chooser; the spine and `ui` outlive
    // the field. UI thread.
    FolderField(HWND window, spine::Spine& spine, transport::UiDispatcher& ui);
    ~FolderField();
    FolderField(const FolderField&) = delete;
    FolderField& operator=(const FolderField&) = delete;

    // The web view the field lives in.
    void attach(ComPtr<ICoreWebView2> webview);

    // A context menu already reduced to the desktop entries: on the folder field it
    // gains "Choose Folder…" (decided with a deferral, once the page has said which
    // element has the focus). `environment` makes the menu's items.
    void extend_menu(ICoreWebView2ContextMenuRequestedEventArgs* args, ICoreWebView2Environment* environment);

    // Opens the chooser (nothing while one is open or being opened).
    void choose();

    // A chosen or dropped folder: the path replaces the field's text, with an `input`
    // event, when it can be given to the page as text.
    void fill(const std::wstring& path);

private:
    void open_chooser(const std::wstring& start);

    HWND window_;
    spine::Spine* spine_;
    transport::UiDispatcher* ui_;
    ComPtr<ICoreWebView2> webview_;
    bool busy_ = false;  // the chooser is open or being opened
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cdm::win
