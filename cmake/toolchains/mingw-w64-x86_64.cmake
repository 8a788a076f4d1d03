# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model, so that
# std::thread and std::mutex work), statically linked: the programs need no mingw
# runtime DLL. Unicode throughout: UNICODE/_UNICODE select the wide Win32 API and
# -municode the wide entry points (wmain, wWinMain). Programs run under wine through
# cmake/wine/wine-run.sh (tests, GoogleTest discovery).
#
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_cdm_triple x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${_cdm_triple}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${_cdm_triple}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${_cdm_triple}-windres REQUIRED)
find_program(CMAKE_AR ${_cdm_triple}-gcc-ar-posix)
find_program(CMAKE_RANLIB ${_cdm_triple}-gcc-ranlib-posix)

# Headers and libraries come from the mingw sysroot only, never from the build
# machine's /usr/include or /usr/lib; programs (brotli, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_cdm_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -municode")
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -municode")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-municode -static -static-libgcc -static-libstdc++")
# Every program needs a wide entry point, which CMake's own test programs lack: its
# checks compile without linking.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Programs run under wine with a private prefix inside the build folder.
get_filename_component(_cdm_wine_run "${CMAKE_CURRENT_LIST_DIR}/../wine/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_cdm_wine_run};--prefix;${CMAKE_BINARY_DIR}/wine-prefix")
