// The page's folder field filled from the desktop: Ctrl+O in the window (and the
// "Choose Folder…" entry of the field's context menu) opens the system's folder
// chooser, modal to the window and starting in the field's folder when it exists; a
// folder dragged from another program onto the window fills the field too. The
// chosen path replaces the field's text as typing would (the page gets an `input`
// event), through scripts the host runs in the page; the page's own script and markup
// are not involved.
#pragma once

#include <windows.h>

#include <oleidl.h>

#include <memory>
#include <string>

#include "platform/windows/com.hpp"
#include "platform/windows/webview2.hpp"
#include "transport/ui_dispatcher.hpp"

namespace cdm::win {

// The label of the entry added to the field's context menu.
inline constexpr const wchar_t* choose_folder_label = L"Choose Folder\u2026";
// The chooser's title.
inline constexpr const wchar_t* chooser_title = L"Choose Folder";

class FolderField {
public:
    // `window`: the main window, which becomes the drop target of folders and owns
    // the chooser; `field_id`: the element id of the page's field. UI thread.
    FolderField(HWND window, std::wstring field_id, transport::UiDispatcher& ui);
    ~FolderField();
    FolderField(const FolderField&) = delete;
    FolderField& operator=(const FolderField&) = delete;

    // The web view the field lives in.
    void attach(ComPtr<ICoreWebView2> webview);

    // A key the web view offers the host before the page: Ctrl+O opens the chooser, and
    // the page sees neither its press nor its release.
    void on_accelerator(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

    // A context menu already reduced to the desktop entries: on the folder field it
    // gains "Choose Folder…" (decided with a deferral, once the page has said which
    // element has the focus). `environment` makes the menu's items.
    void extend_menu(ICoreWebView2ContextMenuRequestedEventArgs* args, ICoreWebView2Environment* environment);

    // Opens the chooser (nothing while one is open or being opened).
    void choose();

    // The path replaces the field's text, with an `input` event.
    void fill(const std::wstring& path);

private:
    void open_chooser(const std::wstring& start);

    HWND window_;
    std::wstring field_id_;
    transport::UiDispatcher* ui_;
    ComPtr<ICoreWebView2> webview_;
    ComPtr<IDropTarget> drop_target_;  // registered on the window while this lives
    bool busy_ = false;                // the chooser is open or being opened
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cdm::win
