# Makes the Windows ZIP package with CPack and checks what a user unzips: one folder
# holding brelvanth-cdm-studio.exe and README.txt, nothing else (no WebView2Loader.dll,
# neither Microsoft's nor the tests' stand-in).
#   cmake -DBUILD_DIR=<build-windows> -DWORK=<folder> -P package_test.cmake
foreach(var BUILD_DIR WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package_test.cmake: ${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unzipped")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" -G ZIP -B "${WORK}" --config "${BUILD_DIR}/CPackConfig.cmake"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
set(zip "${WORK}/brelvanth-cdm-studio-1.0.0-windows-x64.zip")
if(NOT EXISTS "${zip}")
  message(FATAL_ERROR "no ${zip}:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${WORK}/unzipped"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unzip ${zip}")
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${WORK}/unzipped" "${WORK}/unzipped/*")
list(SORT entries)
set(expected "brelvanth-cdm-studio-1.0.0-windows-x64/README.txt"
             "brelvanth-cdm-studio-1.0.0-windows-x64/brelvanth-cdm-studio.exe")
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "the package holds:\n  ${entries}\nexpected:\n  ${expected}")
endif()
file(READ "${WORK}/unzipped/brelvanth-cdm-studio-1.0.0-windows-x64/README.txt" readme)
foreach(needed "WebView2Loader.dll" "beside brelvanth-cdm-studio.exe" "Evergreen"
               "https://developer.microsoft.com/en-us/microsoft-edge/webview2/")
  string(FIND "${readme}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.txt does not say \"${needed}\"")
  endif()
endforeach()
message(STATUS "package: ${entries}")
