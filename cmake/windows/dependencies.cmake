# Third-party code of the Windows cross-build, from Debian's packages and, for the
# WebView2 SDK only, NuGet; none kept in the repository:
#
#   cdm::brotlidec, cdm::brotlienc   built from Debian's brotli source package, which
#                                    scripts/fetch-debian-sources.sh unpacks (with apt)
#                                    into CDM_DEBIAN_SOURCES (fetched here when missing)
#   GTest::gtest, GTest::gtest_main  built from /usr/src/googletest (package googletest);
#                                    gtest_main gets a wide entry point
#   cdm::webview2_sdk                Microsoft's WebView2 SDK (NuGet), pinned and checked:
#                                    cmake/windows/webview2-sdk.cmake
#   nlohmann_json::nlohmann_json,    the header-only libraries of nlohmann-json3-dev and
#   asio                             libasio-dev, through a folder of links to just their
#                                    headers: /usr/include itself is never on the mingw
#                                    search path
#
# find_package(GTest) and find_package(nlohmann_json) then find these targets through
# the small package files written into <build>/_deps/cmake.
set(cdm_deps "${CMAKE_BINARY_DIR}/_deps")

if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(cdm_cache_home "$ENV{XDG_CACHE_HOME}")
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(cdm_cache_home "$ENV{HOME}/.cache")
else()
  set(cdm_cache_home "${cdm_deps}/cache")
endif()
set(CDM_DEBIAN_SOURCES "${cdm_cache_home}/brelvanth-cdm-studio/debian-sources" CACHE PATH
    "Debian source packages unpacked for the Windows build (scripts/fetch-debian-sources.sh)")

# --- Brotli -------------------------------------------------------------------------
set(cdm_brotli "${CDM_DEBIAN_SOURCES}/brotli/c")
if(NOT EXISTS "${cdm_brotli}/include/brotli/decode.h")
  message(STATUS "Fetching Debian's brotli source package into ${CDM_DEBIAN_SOURCES}")
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-debian-sources.sh" "${CDM_DEBIAN_SOURCES}" brotli
    RESULT_VARIABLE cdm_fetch_status)
  if(NOT cdm_fetch_status EQUAL 0 OR NOT EXISTS "${cdm_brotli}/include/brotli/decode.h")
    message(FATAL_ERROR "Debian's brotli source package is missing from ${CDM_DEBIAN_SOURCES}: "
                        "run scripts/install-deps.sh")
  endif()
endif()
file(READ "${CDM_DEBIAN_SOURCES}/brotli.version" cdm_brotli_version)
string(STRIP "${cdm_brotli_version}" cdm_brotli_version)
message(STATUS "Brotli for Windows: Debian source ${cdm_brotli_version}")

file(GLOB cdm_brotli_common CONFIGURE_DEPENDS "${cdm_brotli}/common/*.c")
file(GLOB cdm_brotli_dec CONFIGURE_DEPENDS "${cdm_brotli}/dec/*.c")
file(GLOB cdm_brotli_enc CONFIGURE_DEPENDS "${cdm_brotli}/enc/*.c")
add_library(cdm_brotlicommon STATIC EXCLUDE_FROM_ALL ${cdm_brotli_common})
target_include_directories(cdm_brotlicommon SYSTEM PUBLIC "${cdm_brotli}/include")
add_library(cdm_brotlidec STATIC EXCLUDE_FROM_ALL ${cdm_brotli_dec})
target_link_libraries(cdm_brotlidec PUBLIC cdm_brotlicommon)
# The encoder only makes test streams.
add_library(cdm_brotlienc STATIC EXCLUDE_FROM_ALL ${cdm_brotli_enc})
target_link_libraries(cdm_brotlienc PUBLIC cdm_brotlicommon)
foreach(lib cdm_brotlicommon cdm_brotlidec cdm_brotlienc)
  # Not this project's code: its warnings are not ours to fix.
  target_compile_options(${lib} PRIVATE -w)
endforeach()
add_library(cdm::brotlidec ALIAS cdm_brotlidec)
add_library(cdm::brotlienc ALIAS cdm_brotlienc)

# --- Microsoft's WebView2 SDK -------------------------------------------------------
include("${CMAKE_CURRENT_LIST_DIR}/webview2-sdk.cmake")

# --- GoogleTest ---------------------------------------------------------------------
if(CDM_BUILD_TESTS)
  set(CDM_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
  if(NOT EXISTS "${CDM_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest's sources are missing: apt-get install googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${CDM_GOOGLETEST_SOURCE}" "${cdm_deps}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  target_compile_options(gtest PRIVATE -w)
  # GoogleTest names its targets GTest::gtest and GTest::gtest_main itself. Its main()
  # stays unused: the C runtime of a -municode program calls wmain.
  target_sources(gtest_main PRIVATE "${CMAKE_CURRENT_LIST_DIR}/gtest_wmain.cpp")
endif()

# --- Header-only libraries ----------------------------------------------------------
set(cdm_headers "${cdm_deps}/include")
file(MAKE_DIRECTORY "${cdm_headers}")
foreach(entry nlohmann asio asio.hpp)
  if(NOT EXISTS "/usr/include/${entry}")
    message(FATAL_ERROR "/usr/include/${entry} is missing: apt-get install nlohmann-json3-dev libasio-dev")
  endif()
  file(CREATE_LINK "/usr/include/${entry}" "${cdm_headers}/${entry}" SYMBOLIC)
endforeach()
# asio is used without a target: its headers are visible to the whole build.
include_directories(SYSTEM "${cdm_headers}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${cdm_headers}")

# --- Package files for find_package -------------------------------------------------
include(CMakePackageConfigHelpers)
# The version is in json.hpp (3.10) or in detail/abi_macros.hpp (3.11 on).
set(cdm_json_version "")
foreach(header /usr/include/nlohmann/json.hpp /usr/include/nlohmann/detail/abi_macros.hpp)
  if(EXISTS "${header}" AND NOT cdm_json_version)
    file(STRINGS "${header}" lines REGEX "^#define NLOHMANN_JSON_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+")
    foreach(line ${lines})
      string(REGEX MATCH "[0-9]+" number "${line}")
      list(APPEND cdm_json_version "${number}")
    endforeach()
  endif()
endforeach()
list(JOIN cdm_json_version "." cdm_json_version)
# An empty package file (the targets exist) beside a version file.
function(cdm_package_files package version)
  set(dir "${cdm_deps}/cmake/${package}")
  file(WRITE "${dir}/${package}Config.cmake"
       "# ${package} for the Windows build: its targets are defined by cmake/windows/dependencies.cmake.\n")
  write_basic_package_version_file("${dir}/${package}ConfigVersion.cmake"
                                   VERSION "${version}" COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  set(${package}_DIR "${dir}" CACHE PATH "" FORCE)
endfunction()
cdm_package_files(nlohmann_json "${cdm_json_version}")
if(CDM_BUILD_TESTS)
  file(STRINGS "${CDM_GOOGLETEST_SOURCE}/CMakeLists.txt" cdm_gtest_version REGEX "GOOGLETEST_VERSION [0-9.]+")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" cdm_gtest_version "${cdm_gtest_version}")
  cdm_package_files(GTest "${cdm_gtest_version}")
endif()

# --- wine ---------------------------------------------------------------------------
# The test programs run under wine from the build on (GoogleTest lists their tests
# right after linking): the private prefix is made now, once per build folder.
if(CMAKE_CROSSCOMPILING_EMULATOR AND CDM_BUILD_TESTS)
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --init RESULT_VARIABLE cdm_wine_status)
  if(NOT cdm_wine_status EQUAL 0)
    message(FATAL_ERROR "Could not make the wine prefix (${CMAKE_CROSSCOMPILING_EMULATOR}): apt-get install wine wine64")
  endif()
endif()
