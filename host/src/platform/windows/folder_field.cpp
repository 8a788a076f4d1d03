/*
 * Lets the user pick a folder in the system chooser and passes its path on for the page's field.
 * choose() has a script read the field, then posts open_chooser(), whose result goes through
 * fill() to the spine; extend_menu() adds a menu entry that leads to choose(). Both entry points
 * do nothing until attach() has supplied a web view. Script answers and posted work can arrive
 * after the object is gone, so they test a weak pointer to alive_ before using it.
 */
#include "platform/windows/folder_field.hpp"

#include <shobjidl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "os/windows/win32.hpp"
#include "platform/windows/com_callback.hpp"
#include "platform/windows/handles.hpp"
#include "shell/page_guard.hpp"

namespace cdm::win {

using os::win32::describe_with_code;
using os::win32::narrow;
using os::win32::widen;
namespace {

// The text of a script's JSON result when it is a string.
std::optional<std::wstring> string_result(LPCWSTR json) {
    if (!json) return std::nullopt;
    // Exceptions are off, so malformed JSON gives a discarded value, which fails the string test
    // below. Parsing also removes the quotes and escapes: "C:\\Data" becomes C:\Data.
    const auto value = nlohmann::json::parse(narrow(json), nullptr, false);
    if (!value.is_string()) return std::nullopt;
    return widen(value.get<std::string>());
}

// Whether UTF-16 is text: every surrogate in a pair. A file system's names need not be.
bool is_text(std::wstring_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const wchar_t unit = name[i];
        // Low surrogates that belong to a pair are stepped over below, so one met here stands
        // alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // D83D DE00 passes as a pair and both units are consumed; D83D at the end, or followed
            // by 0041, fails. The length is tested first so that the next unit is not read past
            // the end.
            if (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would take a missing
    // path for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

FolderField::FolderField(HWND window, spine::Spine& spine, transport::UiDispatcher& ui)
    : window_(window), spine_(&spine), ui_(&ui) {}

// The callbacks look at whether their weak pointer has expired, which happens when the member
// alive_, the sole owner, is destroyed after this body.
FolderField::~FolderField() { *alive_ = false; }

void FolderField::attach(ComPtr<ICoreWebView2> webview) { webview_ = std::move(webview); }

void FolderField::extend_menu(ICoreWebView2ContextMenuRequestedEventArgs* raw, ICoreWebView2Environment* environment) {
    if (!webview_ || !raw || !environment) return;
    auto args = ComPtr<ICoreWebView2ContextMenuRequestedEventArgs>::share(raw);
    ComPtr<ICoreWebView2ContextMenuTarget> target;
    BOOL editable = FALSE;
    if (FAILED(args->get_ContextMenuTarget(target.put())) || !target || FAILED(target->get_IsEditable(&editable)) ||
        !editable)
        return;
    // Held only until the menu is settled: the host keeps one reference to the
    // environment, its own.
    auto menus = ComPtr<ICoreWebView2Environment>::share(environment).query<ICoreWebView2Environment9>();
    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral keeps the menu waiting for the script's answer. Once it is taken, each path
    // must end in Complete().
    if (!menus || FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
    std::weak_ptr<bool> alive = alive_;
    // The captured pointers keep the event's arguments, the item factory and the deferral alive
    // after extend_menu() has returned.
    auto answered = callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        [this, alive, args, menus, deferral](HRESULT hr, LPCWSTR result) -> HRESULT {
            const std::wstring label = widen(spine::Spine::choose_folder_label);
            // Script results arrive as JSON, so a boolean true is the bare text true.
            if (!alive.expired() && SUCCEEDED(hr) && result && std::wstring_view(result) == L"true") {
                ComPtr<ICoreWebView2ContextMenuItemCollection> items;
                ComPtr<ICoreWebView2ContextMenuItem> item, separator;
                UINT32 count = 0;
                if (SUCCEEDED(args->get_MenuItems(items.put())) && items && SUCCEEDED(items->get_Count(&count)) &&
                    SUCCEEDED(menus->CreateContextMenuItem(label.c_str(), nullptr,
                                                           COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, item.put())) &&
                    item) {
                    auto selected = callback<ICoreWebView2CustomItemSelectedEventHandler>(
                        [this, alive](ICoreWebView2ContextMenuItem*, IUnknown*) -> HRESULT {
                            if (!alive.expired()) choose();
                            return S_OK;
                        });
                    EventRegistrationToken token{};
                    // An entry that could not be watched would do nothing: it is left out.
                    if (SUCCEEDED(item->add_CustomItemSelected(selected.get(), &token))) {
                        // The separator goes in only below existing entries. With 3 entries it
                        // takes index 3 and the new item index 4; if it cannot be made, the item
                        // takes index 3.
                        if (count > 0 &&
                            SUCCEEDED(menus->CreateContextMenuItem(
                                L"", nullptr, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, separator.put())) &&
                            separator && SUCCEEDED(items->InsertValueAtIndex(count, separator.get())))
                            ++count;
                        if (SUCCEEDED(items->InsertValueAtIndex(count, item.get()))) args->put_Handled(FALSE);
                    }
                }
            }
            // Outside the conditions above, so the menu is settled even when nothing was added or
            // the field object is gone.
            deferral->Complete();
            return S_OK;
        });
    if (FAILED(webview_->ExecuteScript(widen(spine::folder_field_focus_script()).c_str(), answered.get())))
        deferral->Complete();
}

void FolderField::choose() {
    if (busy_ || !webview_) return;
    // Set before the script runs, so a second request during the read is ignored too. It is
    // cleared if the script cannot be started, or else after the chooser closes.
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto read =
        callback<ICoreWebView2ExecuteScriptCompletedHandler>([this, alive](HRESULT hr, LPCWSTR result) -> HRESULT {
            if (alive.expired()) return S_OK;
            std::wstring start;
            // A failed read or a non-string result leaves the start empty; the chooser still
            // opens, just without a folder set.
            if (SUCCEEDED(hr))
                if (auto text = string_result(result)) start = std::move(*text);
            // Shown once the runtime's callback has returned: the chooser runs a loop of
            // its own.
            ui_->post([this, alive, start = std::move(start)] {
                if (!alive.expired()) open_chooser(start);
            });
            return S_OK;
        });
    if (FAILED(webview_->ExecuteScript(widen(spine::folder_field_read_script()).c_str(), read.get()))) busy_ = false;
}

void FolderField::open_chooser(const std::wstring& start) {
    // Show() runs a message loop in which this object may be destroyed. The choice is therefore
    // gathered in locals, and members are used again only after the expiry check.
    std::weak_ptr<bool> alive = alive_;
    std::optional<std::wstring> chosen;
    ComPtr<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IFileOpenDialog),
                                   reinterpret_cast<void**>(dialog.put()))) &&
        dialog) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the dialog's existing options. FOS_FORCEFILESYSTEM limits the choice to items
        // that have the file system path asked for below.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(chooser_title);
        if (!start.empty() && is_folder(start)) {
            ComPtr<IShellItem> folder;
            if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, __uuidof(IShellItem),
                                                      reinterpret_cast<void**>(folder.put()))) &&
                folder)
                dialog->SetFolder(folder.get());
        }
        ComPtr<IShellItem> result;
        LPWSTR raw = nullptr;
        // Cancelling makes Show() return something other than S_OK, so nothing is chosen and the
        // field keeps its text.
        if (dialog->Show(window_) == S_OK && SUCCEEDED(dialog->GetResult(result.put())) && result &&
            SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &raw))) {
            CoTaskString path(raw);
            if (path) chosen = path.get();
        }
    }
    if (alive.expired()) return;  // the window went while the chooser was open
    busy_ = false;
    if (chosen) fill(*chosen);
}

void FolderField::fill(const std::wstring& path) {
    if (path.empty()) return;
    // An unpaired surrogate has no valid UTF-8 form, so such a path cannot go through narrow()
    // intact. The posted notice captures the spine, not this object, which may be gone by then.
    if (!is_text(path)) {
        // Said in a dialog once the chooser or the drop has returned.
        ui_->post([spine = spine_] { spine->folder_name_is_not_text(); });
        return;
    }
    spine_->fill_folder_field(narrow(path));
}

}  // namespace cdm::win
