# The Windows installer: a per-user MSI, built by wixl (msitools) from
# brelvanth-cdm-studio.wxs with every Windows build (target brelvanth-cdm-studio-msi):
#
#   ${PROJECT_BINARY_DIR}/package/brelvanth-cdm-studio-<version>-windows-x64.msi
#
# It installs what it stages in ${PROJECT_BINARY_DIR}/msi/<version>: the executable,
# stripped like the ZIP package's; Microsoft's WebView2Loader.dll beside it, with the
# licence it comes under as WebView2Loader-LICENSE.txt; the read-me as README.txt.
#
# wixl cannot write the MsiShortcutProperty table (no ShortcutProperty element), so
# msibuild, of the same msitools, imports it into the built package from
# MsiShortcutProperty.idt: the shortcut's System.AppUserModel.ID.
#
# The ProductCode is one per version, derived from the UpgradeCode written in the
# source: a package of the same version never installs beside itself, and each newer
# version is a major upgrade of the one before.
#
# The program and the package are signed when the environment names a certificate
# (CDM_SIGN_PFX and CDM_SIGN_PFX_PASSWORD, see package_steps.cmake); the loader stays as
# Microsoft signed it. The File table carries the program's and the loader's versions.
#
# For the tests: the variable and global property CDM_MSI_FILE (the package), and on
# each package's target the properties CDM_MSI_FILE, CDM_MSI_STAGE_DIR,
# CDM_MSI_PRODUCT_CODE, CDM_MSI_UPGRADE_CODE, CDM_MSI_VERSION.
#
#   cdm_add_msi(TARGET VERSION OUTPUT)   another package of the same application under
#                                        another version (the upgrade test's)
find_program(CDM_WIXL wixl REQUIRED)
find_program(CDM_MSIBUILD msibuild REQUIRED)
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "the MSI ships a stripped executable: no strip program for this toolchain")
endif()

set(CDM_MSI_SOURCE "${CMAKE_CURRENT_LIST_DIR}/brelvanth-cdm-studio.wxs")
# Signing (when the environment names a certificate) and the File table's versions.
set(CDM_PACKAGE_STEPS "${CMAKE_CURRENT_LIST_DIR}/package_steps.cmake")
set(CDM_MSI_SHORTCUT_PROPERTIES "${CMAKE_CURRENT_LIST_DIR}/MsiShortcutProperty.idt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CDM_MSI_SOURCE}")
file(STRINGS "${CDM_MSI_SOURCE}" cdm_msi_upgrade_line REGEX "UpgradeCode=\"[0-9A-F-]+\"")
if(NOT cdm_msi_upgrade_line MATCHES "UpgradeCode=\"([0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+)\"")
  message(FATAL_ERROR "no UpgradeCode in ${CDM_MSI_SOURCE}")
endif()
set(CDM_MSI_UPGRADE_CODE "${CMAKE_MATCH_1}")

function(cdm_add_msi target version output)
  string(UUID product_code NAMESPACE "${CDM_MSI_UPGRADE_CODE}" NAME "ProductCode ${version}" TYPE SHA1 UPPER)
  set(stage "${PROJECT_BINARY_DIR}/msi/${version}")
  set(staged_exe "${stage}/brelvanth-cdm-studio.exe")
  set(staged_loader "${stage}/WebView2Loader.dll")
  set(staged_license "${stage}/WebView2Loader-LICENSE.txt")
  set(staged_readme "${stage}/README.txt")
  set(readme "${PROJECT_SOURCE_DIR}/host/src/platform/windows/README-windows.txt")
  set(icon "${PROJECT_SOURCE_DIR}/host/icons/icon.ico")
  # wixl finds sources by paths relative to where it runs (it rejects absolute ones):
  # it runs in the staging folder, which holds the icon too.
  set(staged_icon "${stage}/AppIcon.ico")
  # wixl writes a fresh file; msibuild then adds its table. Both work on a file of their
  # own, renamed to the package at the end, so that a failed step leaves no package.
  set(partial "${output}.partial")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}" "${output_dir}"
    COMMAND "${CMAKE_STRIP}" -o "${staged_exe}" "$<TARGET_FILE:brelvanth-cdm-studio>"
    COMMAND "${CMAKE_COMMAND}" -DSTEP=sign "-DFILE=${staged_exe}" -P "${CDM_PACKAGE_STEPS}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CDM_WEBVIEW2_LOADER}" "${staged_loader}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CDM_WEBVIEW2_LICENSE}" "${staged_license}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${readme}" "${staged_readme}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${icon}" "${staged_icon}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${partial}"
    COMMAND "${CDM_WIXL}" --arch x64 -o "${partial}"
            -D "Version=${version}" -D "ProductCode=${product_code}"
            -D "AppExe=brelvanth-cdm-studio.exe" -D "Loader=WebView2Loader.dll"
            -D "LoaderLicense=WebView2Loader-LICENSE.txt" -D "Readme=README.txt" -D "Icon=AppIcon.ico"
            "${CDM_MSI_SOURCE}"
    COMMAND "${CDM_MSIBUILD}" "${partial}" -i "${CDM_MSI_SHORTCUT_PROPERTIES}"
    COMMAND "${CMAKE_COMMAND}" -DSTEP=msi-versions "-DMSI=${partial}" "-DMSIBUILD=${CDM_MSIBUILD}"
            "-DAPP_EXE=${staged_exe}" "-DLOADER=${staged_loader}" -P "${CDM_PACKAGE_STEPS}"
    COMMAND "${CMAKE_COMMAND}" -DSTEP=sign "-DFILE=${partial}" -P "${CDM_PACKAGE_STEPS}"
    COMMAND "${CMAKE_COMMAND}" -E rename "${partial}" "${output}"
    WORKING_DIRECTORY "${stage}"
    DEPENDS brelvanth-cdm-studio "${CDM_MSI_SOURCE}" "${CDM_MSI_SHORTCUT_PROPERTIES}" "${CDM_PACKAGE_STEPS}"
            "${CDM_WEBVIEW2_LOADER}" "${CDM_WEBVIEW2_LICENSE}" "${readme}" "${icon}"
    BYPRODUCTS "${staged_exe}" "${staged_loader}" "${staged_license}" "${staged_readme}" "${staged_icon}"
    COMMENT "Building the installer ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES
    CDM_MSI_FILE "${output}"
    CDM_MSI_STAGE_DIR "${stage}"
    CDM_MSI_PRODUCT_CODE "{${product_code}}"
    CDM_MSI_UPGRADE_CODE "{${CDM_MSI_UPGRADE_CODE}}"
    CDM_MSI_VERSION "${version}")
endfunction()

set(CDM_MSI_FILE "${PROJECT_BINARY_DIR}/package/brelvanth-cdm-studio-${PROJECT_VERSION}-windows-x64.msi")
cdm_add_msi(brelvanth-cdm-studio-msi "${PROJECT_VERSION}" "${CDM_MSI_FILE}")
set_property(GLOBAL PROPERTY CDM_MSI_FILE "${CDM_MSI_FILE}")
