# Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2), pinned and checked in
# cmake/windows/webview2-sdk.lock, restored by scripts/fetch-webview2-sdk.sh into
# CDM_WEBVIEW2_SDK_CACHE (outside the repository; fetched here when missing).
#
#   cdm::webview2_sdk      Microsoft's WebView2.h, as mingw-w64 compiles it through
#                          host/src/platform/windows/webview2.hpp
#   CDM_WEBVIEW2_LOADER    the x64 WebView2Loader.dll shipped beside the application
#   CDM_WEBVIEW2_LICENSE   the licence under which that loader is redistributed
#   CDM_WEBVIEW2_SDK_VERSION
set(CDM_WEBVIEW2_SDK_CACHE "${cdm_cache_home}/brelvanth-cdm-studio/webview2-sdk" CACHE PATH
    "Microsoft's WebView2 SDK, restored and verified by scripts/fetch-webview2-sdk.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/windows/webview2-sdk.lock")

# Cheap when the verified folder is there: the script only reads its marker.
execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-webview2-sdk.sh" "${CDM_WEBVIEW2_SDK_CACHE}"
  RESULT_VARIABLE cdm_sdk_status OUTPUT_VARIABLE cdm_sdk_out ERROR_VARIABLE cdm_sdk_err
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT cdm_sdk_status EQUAL 0)
  message(FATAL_ERROR "Microsoft's WebView2 SDK could not be fetched:\n${cdm_sdk_out}\n${cdm_sdk_err}")
endif()
string(REGEX MATCH "[^\n]+$" cdm_webview2_sdk "${cdm_sdk_out}")
get_filename_component(CDM_WEBVIEW2_SDK_VERSION "${cdm_webview2_sdk}" NAME)
set(CDM_WEBVIEW2_LOADER "${cdm_webview2_sdk}/x64/WebView2Loader.dll")
set(CDM_WEBVIEW2_LICENSE "${cdm_webview2_sdk}/LICENSE.txt")
set(cdm_webview2_header "${cdm_webview2_sdk}/include/WebView2.h")
message(STATUS "WebView2 SDK: Microsoft.Web.WebView2 ${CDM_WEBVIEW2_SDK_VERSION} (${cdm_webview2_sdk})")

# What mingw-w64 needs beside the SDK's header, written once per SDK version into the
# build (see webview2.hpp for why):
#   EventToken.h      WebView2.h's name for mingw-w64's eventtoken.h
#   webview2_sdk.h    each interface's id for __uuidof, and the runtime version the SDK
#                     targets, both read from the SDK's own headers
set(cdm_webview2_generated "${cdm_deps}/webview2/include")
set(cdm_webview2_sdk_h "${cdm_webview2_generated}/webview2_sdk.h")
set(cdm_webview2_stamp "${cdm_webview2_generated}/.sdk")
if(NOT EXISTS "${cdm_webview2_stamp}" OR NOT EXISTS "${cdm_webview2_sdk_h}")
  set(cdm_stamp_text "")
else()
  file(READ "${cdm_webview2_stamp}" cdm_stamp_text)
endif()
if(NOT cdm_stamp_text STREQUAL cdm_webview2_sdk)
  file(WRITE "${cdm_webview2_generated}/EventToken.h"
       "// WebView2.h includes \"EventToken.h\"; mingw-w64 names the header eventtoken.h.\n#include <eventtoken.h>\n")

  # "MIDL_INTERFACE("<id>")" on one line, "<interface> : public <base>" on the next.
  file(STRINGS "${cdm_webview2_header}" cdm_lines REGEX "^ *MIDL_INTERFACE\\(\"|^ *I[A-Za-z0-9_]+ : public ")
  set(cdm_decls "")
  set(cdm_id "")
  set(cdm_count 0)
  foreach(line IN LISTS cdm_lines)
    if(line MATCHES "MIDL_INTERFACE\\(\"([0-9a-fA-F]+-[0-9a-fA-F]+-[0-9a-fA-F]+-[0-9a-fA-F]+-[0-9a-fA-F]+)\"\\)")
      # xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx: a long, two shorts, eight bytes.
      string(REPLACE "-" "" hex "${CMAKE_MATCH_1}")
      string(SUBSTRING "${hex}" 0 8 part)
      set(cdm_id "0x${part}")
      foreach(at 8 12)
        string(SUBSTRING "${hex}" ${at} 4 part)
        string(APPEND cdm_id ", 0x${part}")
      endforeach()
      foreach(at 16 18 20 22 24 26 28 30)
        string(SUBSTRING "${hex}" ${at} 2 part)
        string(APPEND cdm_id ", 0x${part}")
      endforeach()
    elseif(cdm_id AND line MATCHES "^ *(I[A-Za-z0-9_]+) : public ")
      string(APPEND cdm_decls "__CRT_UUID_DECL(${CMAKE_MATCH_1}, ${cdm_id})\n")
      set(cdm_id "")
      math(EXPR cdm_count "${cdm_count} + 1")
    endif()
  endforeach()
  if(cdm_count LESS 100)
    message(FATAL_ERROR "found only ${cdm_count} interface ids in ${cdm_webview2_header}")
  endif()

  file(STRINGS "${cdm_webview2_sdk}/include/WebView2EnvironmentOptions.h" cdm_target
       REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
  if(NOT cdm_target MATCHES "L\"([0-9.]+)\"")
    message(FATAL_ERROR "no CORE_WEBVIEW_TARGET_PRODUCT_VERSION in the SDK's WebView2EnvironmentOptions.h")
  endif()
  set(cdm_target_version "${CMAKE_MATCH_1}")

  file(WRITE "${cdm_webview2_sdk_h}" "\
// Written by cmake/windows/webview2-sdk.cmake from Microsoft.Web.WebView2 ${CDM_WEBVIEW2_SDK_VERSION}.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <WebView2.h>

// The runtime version this SDK targets (CORE_WEBVIEW_TARGET_PRODUCT_VERSION).
#define CDM_WEBVIEW2_TARGET_VERSION L\"${cdm_target_version}\"

// The id of each of the SDK's ${cdm_count} interfaces, for __uuidof.
${cdm_decls}")
  file(WRITE "${cdm_webview2_stamp}" "${cdm_webview2_sdk}")
endif()

add_library(cdm_webview2_sdk INTERFACE)
target_include_directories(cdm_webview2_sdk SYSTEM INTERFACE "${cdm_webview2_generated}" "${cdm_webview2_sdk}/include")
add_library(cdm::webview2_sdk ALIAS cdm_webview2_sdk)
