# Build-time steps of the Windows packages, run as scripts (cmake -P):
#
#   cmake -DSTEP=sign -DFILE=<file> [-DOSSLSIGNCODE=<program>] -P package_steps.cmake
#       Signs the file (an executable or an MSI) in place with Debian's osslsigncode
#       when the environment names a certificate:
#         CDM_SIGN_PFX           the PKCS#12 file holding the certificate and its key
#         CDM_SIGN_PFX_PASSWORD  the password of that file (empty when it has none)
#       Without CDM_SIGN_PFX it says that the file stays unsigned, and succeeds. A
#       certificate that cannot be used fails the step and leaves the file as it was.
#       The password reaches osslsigncode through a file only this user can read,
#       never its command line. No timestamp is added (the build has no network).
#
#   cmake -DSTEP=msi-versions -DMSI=<package> -DMSIBUILD=<program>
#         -DAPP_EXE=<program> -DLOADER=<loader> -P package_steps.cmake
#       Writes the program's and the loader's versions (File ids AppExe and Loader), read
#       from their own version resources, into the package's File table (Windows Installer compares versions, not dates, for
#       versioned files; wixl leaves the column empty).
#
# As one of CPack's pre-build scripts (CPACK_PRE_BUILD_SCRIPTS) it signs the program in
# the ZIP's staging folder, after CPack stripped it.
cmake_minimum_required(VERSION 3.25)

# The FILEVERSION of a PE file's VS_FIXEDFILEINFO as "a.b.c.d"; empty when it has none.
function(cdm_pe_file_version file out)
  file(READ "${file}" hex HEX)
  set(${out} "" PARENT_SCOPE)
  set(from 0)
  while(TRUE)
    string(SUBSTRING "${hex}" ${from} -1 rest)
    string(FIND "${rest}" "bd04effe" at)
    if(at LESS 0)
      return()
    endif()
    math(EXPR at "${from} + ${at}")
    math(EXPR odd "${at} % 2")
    if(odd EQUAL 0)
      break()
    endif()
    math(EXPR from "${at} + 1")
  endwhile()
  # Signature, structure version, then FileVersionMS and FileVersionLS (little-endian).
  math(EXPR ms_at "${at} + 16")
  math(EXPR ls_at "${at} + 24")
  set(parts)
  foreach(word_at ${ms_at} ${ls_at})
    string(SUBSTRING "${hex}" ${word_at} 8 word)
    string(SUBSTRING "${word}" 0 2 b0)
    string(SUBSTRING "${word}" 2 2 b1)
    string(SUBSTRING "${word}" 4 2 b2)
    string(SUBSTRING "${word}" 6 2 b3)
    math(EXPR high "0x${b3}${b2}" OUTPUT_FORMAT DECIMAL)
    math(EXPR low "0x${b1}${b0}" OUTPUT_FORMAT DECIMAL)
    list(APPEND parts ${high} ${low})
  endforeach()
  list(JOIN parts "." version)
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

function(cdm_sign file)
  get_filename_component(name "${file}" NAME)
  string(REGEX REPLACE "\\.partial$" "" name "${name}")
  if("$ENV{CDM_SIGN_PFX}" STREQUAL "")
    message(STATUS "${name} is unsigned: no certificate given (CDM_SIGN_PFX, CDM_SIGN_PFX_PASSWORD)")
    return()
  endif()
  if(NOT OSSLSIGNCODE)
    find_program(OSSLSIGNCODE osslsigncode)
  endif()
  if(NOT OSSLSIGNCODE)
    message(FATAL_ERROR "CDM_SIGN_PFX is set but osslsigncode is missing (scripts/install-deps.sh --windows installs it)")
  endif()
  if(NOT EXISTS "$ENV{CDM_SIGN_PFX}")
    message(FATAL_ERROR "CDM_SIGN_PFX names no file: $ENV{CDM_SIGN_PFX}")
  endif()
  # The password in a file of a private folder, removed whatever happens below.
  string(RANDOM LENGTH 12 tag)
  set(private "${file}.sign-${tag}")
  file(MAKE_DIRECTORY "${private}")
  file(CHMOD "${private}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(WRITE "${private}/password" "$ENV{CDM_SIGN_PFX_PASSWORD}")
  file(CHMOD "${private}/password" PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(
    COMMAND "${OSSLSIGNCODE}" sign -pkcs12 "$ENV{CDM_SIGN_PFX}" -readpass "${private}/password"
            -h sha256 -n "Brelvanth CDM Studio" -in "${file}" -out "${private}/signed"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    file(RENAME "${private}/signed" "${file}")
  endif()
  file(REMOVE_RECURSE "${private}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot sign ${file} with CDM_SIGN_PFX: ${output}")
  endif()
  message(STATUS "${name} signed")
endfunction()

if(CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/brelvanth-cdm-studio.exe")
  foreach(program ${programs})
    cdm_sign("${program}")
  endforeach()
elseif(STEP STREQUAL "sign")
  cdm_sign("${FILE}")
elseif(STEP STREQUAL "msi-versions")
  foreach(entry "AppExe=${APP_EXE}" "Loader=${LOADER}")
    string(REGEX MATCH "^([^=]+)=(.*)$" matched "${entry}")
    set(id "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    cdm_pe_file_version("${path}" version)
    if(version STREQUAL "")
      message(FATAL_ERROR "no version resource in ${path}")
    endif()
    execute_process(COMMAND "${MSIBUILD}" "${MSI}" -q "UPDATE `File` SET `Version` = '${version}' WHERE `File` = '${id}'"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot write the version of ${id} into ${MSI}")
    endif()
  endforeach()
endif()
