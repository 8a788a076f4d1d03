// Microsoft's WebView2 SDK header, WebView2.h, as mingw-w64 compiles it. Every
// interface the host and its tests use is declared there, once: a method's vtable slot
// is its place in Microsoft's declaration.
//
// Two things that MSVC gets from the SDK alone come from the build
// (cmake/windows/webview2-sdk.cmake), read from the SDK's own headers:
// - WebView2.h includes "EventToken.h" (EventRegistrationToken); mingw-w64 has it as
//   eventtoken.h, and a Linux file system tells the two names apart. The build's
//   include folder holds an EventToken.h that includes eventtoken.h.
// - MIDL_INTERFACE("<id>") attaches an interface's id only with MSVC's
//   __declspec(uuid); for GCC it is a plain struct, so __uuidof would not know it.
//   webview2_sdk.h declares each interface's id with mingw-w64's __CRT_UUID_DECL,
//   and the runtime version the SDK targets (CDM_WEBVIEW2_TARGET_VERSION).
#pragma once

#include <windows.h>

#include <objidl.h>

#include <WebView2.h>
#include <webview2_sdk.h>

namespace cdm::win::wv2 {

// The loader's exports, looked up by name in WebView2Loader.dll beside the executable
// (never linked at load time, so that a missing loader is an error the host reports).
inline constexpr const char* create_environment_export = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const char* browser_version_export = "GetAvailableCoreWebView2BrowserVersionString";
inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";

using CreateCoreWebView2EnvironmentWithOptionsFn = decltype(&::CreateCoreWebView2EnvironmentWithOptions);
// On success *versionInfo is the runtime's version (CoTaskMemFree it).
using GetAvailableCoreWebView2BrowserVersionStringFn = decltype(&::GetAvailableCoreWebView2BrowserVersionString);

}  // namespace cdm::win::wv2
