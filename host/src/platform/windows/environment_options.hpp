// The options object the web view's environment is created with: the additional
// browser arguments, and the runtime version this SDK targets (as Microsoft's own
// options object reports it).
#pragma once

#include <windows.h>

#include <string>

#include "platform/windows/com.hpp"
#include "platform/windows/webview2.hpp"

namespace cdm::win {

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments);

}  // namespace cdm::win
