// Bridge calls over the web view's message channel: of the top document and of its
// frames, the calling document's origin taken from the message's source address; each
// answer posted back to the document or frame that called.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "os/windows/win32.hpp"
#include "platform/windows/com_callback.hpp"
#include "platform/windows/handles.hpp"
#include "platform/windows/webview_host.hpp"
#include "shell/page_guard.hpp"
#include "transport/wire_format.hpp"

namespace cdm::win {

using os::win32::narrow;
using os::win32::widen;

namespace {

// The address of the document that posted a message, as the runtime reports it.
std::string message_source(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const HRESULT hr = args->get_Source(&raw);
    CoTaskString source(raw);
    return SUCCEEDED(hr) && source ? narrow(source.get()) : std::string();
}

// The message in its JSON form, which carries every character (the plain string form
// ends at the first NUL); empty when the runtime gives none.
std::u16string message_json(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const HRESULT hr = args->get_WebMessageAsJson(&raw);
    CoTaskString json(raw);
    if (FAILED(hr) || !json) return {};
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string(reinterpret_cast<const char16_t*>(json.get()));
}

// What a document hands over with its message (a dropped item's handle); nothing when
// the message carries no object or the runtime cannot give them.
ComPtr<ICoreWebView2ObjectCollectionView> handed_objects(ICoreWebView2WebMessageReceivedEventArgs* args) {
    auto with_objects = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::share(args)
                            .query<ICoreWebView2WebMessageReceivedEventArgs2>();
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (!with_objects || FAILED(with_objects->get_AdditionalObjects(objects.put())) || !objects ||
        FAILED(objects->get_Count(&count)) || count == 0)
        return nullptr;
    return objects;
}

// The one folder a collection holds, else empty.
std::wstring handed_folder(ICoreWebView2ObjectCollectionView* objects) {
    UINT32 count = 0;
    ComPtr<IUnknown> object;
    if (FAILED(objects->get_Count(&count)) || count != 1 || FAILED(objects->GetValueAtIndex(0, object.put())) ||
        !object)
        return {};
    auto handle = object.query<ICoreWebView2FileSystemHandle>();
    COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND kind = COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_FILE;
    LPWSTR raw = nullptr;
    if (!handle || FAILED(handle->get_Kind(&kind)) || kind != COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_DIRECTORY ||
        FAILED(handle->get_Path(&raw)))
        return {};
    CoTaskString path(raw);
    return path ? std::wstring(path.get()) : std::wstring();
}

// The message that comes with a dropped item: "folder-drop <call key>".
constexpr std::u16string_view folder_drop_prefix = u"folder-drop ";

}  // namespace

void WebViewHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args, std::uint32_t frame) {
    // A message with objects is no call: it hands over what was dropped on the page.
    if (auto objects = handed_objects(args)) {
        on_folder_drop(args, objects.get(), frame);
        return;
    }
    // The key first, read in place off the message's JSON form: a call with a wrong key
    // is dropped before its payload is decoded or copied. It is never answered.
    const std::u16string json = message_json(args);
    const auto line = transport::peek_json_message_line(json);
    if (!spine_->admits(line ? std::string_view(line->key) : std::string_view())) return;
    // The origin is the one of the document the runtime says posted the message; the
    // page cannot name it. A document without one (about:, data:, sandboxed) is foreign.
    const std::string source = message_source(args);
    const auto text = transport::message_from_json(json);
    bridge::CommandCall call =
        transport::call_from_message(text ? *text : std::u16string_view(), std::string(shell::origin_of(source)));
    std::weak_ptr<bool> alive = alive_;
    // The answer is written as its message on the worker; the UI thread only posts it,
    // to the document or frame that called. An answer the view will not take settles
    // the call as an error, so the page's promise never waits for ever.
    const std::uint32_t error_id = call.error_id;
    spine_->carry_call(
        std::move(call), [](const bridge::CommandAnswer& answer) { return widen(transport::answer_message(answer)); },
        [this, alive, frame, error_id, document = document_](const std::wstring& message) {
            if (alive.expired()) return;
            // The calling document was replaced meanwhile: there is no one to answer.
            if (frame == 0 && document != document_) return;
            const HRESULT hr = post_answer(frame, message);
            if (SUCCEEDED(hr)) return;
            const std::wstring error = widen(spine_->undelivered_answer(error_id, hresult_text(hr)));
            post_answer(frame, error);
        });
}

void WebViewHost::on_folder_drop(ICoreWebView2WebMessageReceivedEventArgs* args,
                                 ICoreWebView2ObjectCollectionView* objects, std::uint32_t frame) {
    // Handed over by the host's script in the page's own top document, as calls are:
    // the key first, then the document's origin; then exactly one folder.
    if (frame != 0) return;
    // Nothing longer than the hand-over's own message is decoded.
    const std::u16string json = message_json(args);
    if (json.size() > 128) return;
    const auto text = transport::message_from_json(json);
    if (!text || !text->starts_with(folder_drop_prefix)) return;
    const std::u16string_view key16 = std::u16string_view(*text).substr(folder_drop_prefix.size());
    std::string key;
    for (const char16_t unit : key16) {
        if (unit > 0x7F) return;  // the key's alphabet is ASCII
        key += static_cast<char>(unit);
    }
    if (!spine_->admits(key) || !spine_->is_app_address(message_source(args))) return;
    const std::wstring folder = handed_folder(objects);
    if (spine::Spine::drop(false, !folder.empty()) == shell::DropOutcome::fill_folder_field && folder_field_)
        folder_field_->fill(folder);
}

HRESULT WebViewHost::post_answer(std::uint32_t frame, const std::wstring& message) {
    // A document or frame that went away meanwhile gets nothing: there is no one to tell.
    if (frame == 0) return webview_ ? webview_->PostWebMessageAsString(message.c_str()) : S_FALSE;
    const auto found = frames_.find(frame);
    return found != frames_.end() ? found->second->PostWebMessageAsString(message.c_str()) : S_FALSE;
}

bool WebViewHost::watch_frames() {
    // Frames of the page post their calls to frame objects of their own (runtimes that
    // report frames); the top document's watch above does not see them.
    auto frames = webview_.query<ICoreWebView2_4>();
    if (!frames) return true;
    std::weak_ptr<bool> alive = alive_;
    auto on_frame = callback<ICoreWebView2FrameCreatedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
            if (!args || alive.expired()) return S_OK;
            ComPtr<ICoreWebView2Frame> frame;
            if (FAILED(args->get_Frame(frame.put())) || !frame) return S_OK;
            auto messages = frame.query<ICoreWebView2Frame2>();
            if (!messages) return S_OK;
            const std::uint32_t id = ++last_frame_;
            EventRegistrationToken message_token{};
            auto on_message = callback<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
                    if (!message) return E_POINTER;
                    if (!alive.expired()) this->on_message(message, id);
                    return S_OK;
                });
            if (FAILED(messages->add_WebMessageReceived(on_message.get(), &message_token))) return S_OK;
            auto on_gone = callback<ICoreWebView2FrameDestroyedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, IUnknown*) -> HRESULT {
                    if (!alive.expired()) frames_.erase(id);
                    return S_OK;
                });
            // A frame whose end cannot be watched is not served: it would be held for ever.
            EventRegistrationToken gone_token{};
            if (FAILED(frame->add_Destroyed(on_gone.get(), &gone_token))) {
                messages->remove_WebMessageReceived(message_token);
                return S_OK;
            }
            frames_.emplace(id, std::move(messages));
            return S_OK;
        });
    EventRegistrationToken token{};
    if (const HRESULT hr = frames->add_FrameCreated(on_frame.get(), &token); FAILED(hr)) {
        fail_("cannot watch the page's frames: " + hresult_text(hr));
        return false;
    }
    return true;
}

}  // namespace cdm::win
