# Included from this folder's CMakeLists.txt: the parts of the GTK shell that make the
# window behave as a desktop application (drops that never navigate, icons at every
# size, program name and window class, the page's colour before it paints, light or
# dark as the desktop prefers, native alerts and context menus, the folder chooser,
# recovery from a dead web process).
target_sources(cdm_gtk_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/context_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktop_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/folder_chooser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_process_watch.cpp
)

# The window icons, embedded from host/icons (made by host/icons/make-icons.sh).
set(icon_dir "${PROJECT_SOURCE_DIR}/host/icons")
set(icon_gen "${CMAKE_CURRENT_BINARY_DIR}/generated")
foreach(size 16 24 32 48 64 128 256)
  if(size EQUAL 256)
    set(png "${icon_dir}/128x128@2x.png")
  else()
    set(png "${icon_dir}/${size}x${size}.png")
  endif()
  cdm_embed(window_icon_${size}_png "${png}" "${icon_gen}/window_icon_${size}_png.cpp")
  target_sources(cdm_gtk_shell PRIVATE "${icon_gen}/window_icon_${size}_png.cpp")
endforeach()
