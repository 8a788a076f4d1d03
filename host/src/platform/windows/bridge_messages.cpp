// Bridge calls over the web view's message channel: of the top document and of its
// frames, the calling document's origin taken from the message's source address; each
// answer posted back to the document or frame that called.
#include <windows.h>

#include <cstdint>
#include <string>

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

// The message's text; empty when the page posted something other than a string.
std::u16string message_text(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR raw = nullptr;
    const HRESULT hr = args->TryGetWebMessageAsString(&raw);
    CoTaskString text(raw);
    if (FAILED(hr) || !text) return {};
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return std::u16string(reinterpret_cast<const char16_t*>(text.get()));
}

}  // namespace

void WebViewHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args, std::uint32_t frame) {
    // The origin is the one of the document the runtime says posted the message; the
    // page cannot name it. A document without one (about:, data:, sandboxed) is foreign.
    const std::string source = message_source(args);
    bridge::CommandCall call = transport::call_from_message(message_text(args), std::string(shell::origin_of(source)));
    std::weak_ptr<bool> alive = alive_;
    // The answer is written as its message on the worker; the UI thread only posts it,
    // to the document or frame that called.
    spine_->carry_call(
        std::move(call), [](const bridge::CommandAnswer& answer) { return widen(transport::answer_message(answer)); },
        [this, alive, frame](const std::wstring& message) {
            if (!alive.expired()) post_answer(frame, message);
        });
    // A wrong key: never answered, and there is nothing to finish.
}

void WebViewHost::post_answer(std::uint32_t frame, const std::wstring& message) {
    if (frame == 0) {
        if (webview_) webview_->PostWebMessageAsString(message.c_str());
        return;
    }
    // A frame that went away meanwhile gets nothing, as a document that did.
    const auto found = frames_.find(frame);
    if (found != frames_.end()) found->second->PostWebMessageAsString(message.c_str());
}

void WebViewHost::watch_frames() {
    // Frames of the page post their calls to frame objects of their own (runtimes that
    // report frames); the top document's watch above does not see them.
    auto frames = webview_.query<ICoreWebView2_4>();
    if (!frames) return;
    std::weak_ptr<bool> alive = alive_;
    auto on_frame = callback<ICoreWebView2FrameCreatedEventHandler>(
        [this, alive](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
            if (!args || alive.expired()) return S_OK;
            ComPtr<ICoreWebView2Frame> frame;
            if (FAILED(args->get_Frame(frame.put())) || !frame) return S_OK;
            auto messages = frame.query<ICoreWebView2Frame2>();
            if (!messages) return S_OK;
            const std::uint32_t id = ++last_frame_;
            EventRegistrationToken token{};
            auto on_message = callback<ICoreWebView2FrameWebMessageReceivedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
                    if (!message) return E_POINTER;
                    if (!alive.expired()) this->on_message(message, id);
                    return S_OK;
                });
            if (FAILED(messages->add_WebMessageReceived(on_message.get(), &token))) return S_OK;
            auto on_gone = callback<ICoreWebView2FrameDestroyedEventHandler>(
                [this, alive, id](ICoreWebView2Frame*, IUnknown*) -> HRESULT {
                    if (!alive.expired()) frames_.erase(id);
                    return S_OK;
                });
            frame->add_Destroyed(on_gone.get(), &token);
            frames_.emplace(id, std::move(messages));
            return S_OK;
        });
    EventRegistrationToken token{};
    frames->add_FrameCreated(on_frame.get(), &token);
}

}  // namespace cdm::win
