# The call messages between the web process and the window's process (GLib and
# JavaScriptCore only): linked by the window shell, the web-process extension and the
# unit tests, which also run it under the sanitizers.
if(NOT TARGET cdm_call_message)
  pkg_check_modules(CDM_JSC REQUIRED IMPORTED_TARGET GLOBAL javascriptcoregtk-4.1 glib-2.0)
  add_library(cdm_call_message STATIC "${CMAKE_CURRENT_LIST_DIR}/call_message.cpp")
  target_include_directories(cdm_call_message PUBLIC "${PROJECT_SOURCE_DIR}/host/src")
  target_link_libraries(cdm_call_message PUBLIC PkgConfig::CDM_JSC)
  # The extension is a shared module.
  set_target_properties(cdm_call_message PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
