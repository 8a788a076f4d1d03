# Installing the studio on a Linux desktop, and its Debian package (CPack):
#   bin/brelvanth-cdm-studio                                   the program (never the automation build)
#   lib/brelvanth-cdm-studio/brelvanth-cdm-bridge.so            its web-process extension (the bridge's
#                                                              transport), in the program's private folder
#   share/applications/com.taverlund.cdm.studio.desktop        its menu entry
#   share/metainfo/com.taverlund.cdm.studio.metainfo.xml       AppStream metadata
#   share/icons/hicolor/<n>x<n>/apps/com.taverlund.cdm.studio.png   n = 16 ... 512
#   share/icons/hicolor/scalable/apps/com.taverlund.cdm.studio.svg
#   share/doc/brelvanth-cdm-studio/copyright                   machine-readable copyright (Debian)
#   share/doc/brelvanth-cdm-studio/changelog.gz         the Debian changelog, gzip -9n
# Nothing else installs: no tool, test, helper or benchmark.
#
#   cmake --install build-release --prefix /usr/local
#   cpack --config build-release/CPackConfig.cmake -B <folder>    # -> brelvanth-cdm-studio_<version>_<arch>.deb
include(GNUInstallDirs)

# The application's identifier: the names of the entry, the metadata and the icon, and
# the window class the program sets (StartupWMClass).
set(CDM_APP_ID "com.taverlund.cdm.studio")
set(CDM_PACKAGE_NAME "brelvanth-cdm-studio")
set(packaging_dir "${CMAKE_CURRENT_LIST_DIR}")
set(icon_dir "${PROJECT_SOURCE_DIR}/host/icons")

install(TARGETS brelvanth-cdm-studio RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The program finds it by the same path from its own folder (platform/linux/CMakeLists.txt).
get_target_property(web_extension_dir cdm_bridge_extension CDM_INSTALL_DIR)
install(TARGETS cdm_bridge_extension LIBRARY DESTINATION "${web_extension_dir}")
install(FILES "${packaging_dir}/${CDM_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
configure_file("${packaging_dir}/${CDM_APP_ID}.metainfo.xml.in" "${PROJECT_BINARY_DIR}/packaging/${CDM_APP_ID}.metainfo.xml"
               @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/${CDM_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size 16 24 32 48 64 128 256 512)
  if(size EQUAL 256)
    set(png "${icon_dir}/128x128@2x.png")
  else()
    set(png "${icon_dir}/${size}x${size}.png")
  endif()
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${CDM_APP_ID}.png")
endforeach()
install(FILES "${icon_dir}/source/icon.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${CDM_APP_ID}.svg")

# Debian's documentation of the package: its copyright file (never compressed) and its
# changelog (changelog.gz: the package is native, its version has no Debian revision),
# compressed with gzip -9n (no name, no time stamp: the same bytes every build).
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${CDM_PACKAGE_NAME}")
set(changelog_gz "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
find_program(GZIP_EXECUTABLE gzip REQUIRED)
execute_process(COMMAND "${GZIP_EXECUTABLE}" -9 -n -c INPUT_FILE "${packaging_dir}/changelog"
                OUTPUT_FILE "${changelog_gz}" RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${packaging_dir}/changelog: ${gzip_status}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${packaging_dir}/changelog")
# The changelog is the package's history, so it names each version itself; its newest
# entry must be project()'s version, the one the package carries.
file(STRINGS "${packaging_dir}/changelog" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${CDM_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${packaging_dir}/changelog: the newest entry is not version ${PROJECT_VERSION}: ${changelog_top}")
endif()
install(FILES "${packaging_dir}/copyright" "${changelog_gz}" DESTINATION "${doc_dir}")

# The Debian package. Its dependencies come from the shared libraries the program links
# (dpkg-shlibdeps); a font with the hourglass the page shows during a run is recommended.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${CDM_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "taverlund")
set(CPACK_PACKAGE_CONTACT "taverlund <studio@taverlund.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Brelvanth Document Intelligence & CDM Studio")
set(CPACK_PACKAGE_DESCRIPTION "A single-window document-intelligence workbench: it counts the documents in
a folder, extracts their records and shows them with the run's latency. It
works on the local machine only and opens no network connection of its own.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
include(CPack)
