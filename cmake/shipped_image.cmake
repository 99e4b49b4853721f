# The shipped form of a bootstrapper image, made after each link:
#   - its load configuration directory set (cmake/load_config_directory.py);
#   - stripped (no debug sections, no symbol table, so no build-machine paths),
#     its symbols kept beside it in IMAGE.debug for crash analysis;
#   - when a certificate is set, Authenticode-signed with SHA-256 and verified.
# Both steps replace the image by a rename, never by rewriting it in place:
# Wine and Windows map the file (FileAlignment 0x1000), and a running copy
# would see its pages change under it.
#
# Signing settings (cache; signing is off while no certificate is set):
#   SIGN_PKCS12         certificate, key and chain in one PKCS#12 file, or
#   SIGN_CERT, SIGN_KEY PEM certificate chain and PEM key
#   SIGN_PASSWORD_FILE  file holding the password of the PKCS#12 file or key
#                       (the password itself never reaches a command line, the
#                       build log or the cache)
#   SIGN_TIMESTAMP_URLS RFC 3161 time-stamping services, tried in turn
#   SIGN_DESCRIPTION, SIGN_INFO_URL   text and link shown in the signature
#   SIGN_VERIFY_CAFILE  roots to verify the signature and time stamp against;
#                       empty: the system roots
include_guard(GLOBAL)

set(SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file with the signing certificate, its key and chain; empty: see SIGN_CERT")
set(SIGN_CERT "" CACHE FILEPATH "PEM file with the signing certificate and its chain (with SIGN_KEY)")
set(SIGN_KEY "" CACHE FILEPATH "PEM file with the signing key (with SIGN_CERT)")
set(SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the password of SIGN_PKCS12 or SIGN_KEY; empty: none")
set(SIGN_TIMESTAMP_URLS "" CACHE STRING "RFC 3161 time-stamping services (a ;-list), tried in turn; empty: no time stamp")
set(SIGN_DESCRIPTION "" CACHE STRING "Text shown in the signature (osslsigncode -n)")
set(SIGN_INFO_URL "" CACHE STRING "Link shown in the signature (osslsigncode -i)")
set(SIGN_VERIFY_CAFILE "" CACHE FILEPATH "Roots to verify the signature and its time stamp against; empty: the system roots")

if(DEFINED SIGN_PASSWORD)
  # A password given as a setting would stay in CMakeCache.txt in plain text.
  unset(SIGN_PASSWORD CACHE)
  message(FATAL_ERROR "SIGN_PASSWORD is not a setting: put the password in a file and name it in "
                      "SIGN_PASSWORD_FILE. The value was removed from the cache.")
endif()

if(SIGN_PKCS12 OR SIGN_CERT OR SIGN_KEY)
  set(sign_problems "")
  if(SIGN_PKCS12 AND (SIGN_CERT OR SIGN_KEY))
    list(APPEND sign_problems "set either SIGN_PKCS12 or SIGN_CERT with SIGN_KEY, not both")
  elseif(NOT SIGN_PKCS12 AND NOT (SIGN_CERT AND SIGN_KEY))
    list(APPEND sign_problems "SIGN_CERT and SIGN_KEY go together")
  endif()
  foreach(setting IN ITEMS SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE SIGN_VERIFY_CAFILE)
    if(${setting} AND (NOT EXISTS "${${setting}}" OR IS_DIRECTORY "${${setting}}"))
      list(APPEND sign_problems "${setting}: no such file: ${${setting}}")
    endif()
  endforeach()
  if(SIGN_KEY AND EXISTS "${SIGN_KEY}" AND NOT SIGN_PASSWORD_FILE)
    # Without a password, osslsigncode would ask for one on the terminal.
    file(READ "${SIGN_KEY}" key_head LIMIT 200)
    if(key_head MATCHES "ENCRYPTED")
      list(APPEND sign_problems "SIGN_KEY is encrypted: name its password file in SIGN_PASSWORD_FILE")
    endif()
  endif()
  find_program(OSSLSIGNCODE_EXECUTABLE osslsigncode)
  if(NOT OSSLSIGNCODE_EXECUTABLE)
    list(APPEND sign_problems "osslsigncode was not found (scripts/install-deps.sh installs it)")
  endif()
  if(sign_problems)
    list(JOIN sign_problems "\n  - " lines)
    message(FATAL_ERROR "Signing settings:\n  - ${lines}\n")
  endif()
  execute_process(COMMAND "${OSSLSIGNCODE_EXECUTABLE}" --version OUTPUT_VARIABLE version_text ERROR_QUIET)
  string(REGEX MATCH "osslsigncode [0-9.]+" osslsigncode_version "${version_text}")
  list(LENGTH SIGN_TIMESTAMP_URLS url_count)
  message(STATUS "Signing the bootstrapper images with ${osslsigncode_version} "
                 "(${url_count} time-stamping service(s))")
else()
  foreach(setting IN ITEMS SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URLS SIGN_DESCRIPTION SIGN_INFO_URL SIGN_VERIFY_CAFILE)
    if(${setting})
      message(WARNING "${setting} is set but no certificate is (SIGN_PKCS12, or SIGN_CERT and SIGN_KEY): "
                      "the images are not signed")
    endif()
  endforeach()
endif()

# ship_image(target): strips the target's image after each link and, when the
# build signs, signs and verifies it. Any failure fails the build and leaves no
# image at the target's path.
# It is called from any folder: it uses only cache entries and its own folder.
function(ship_image target)
  set(image "$<TARGET_FILE:${target}>")
  set(strip_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/strip_image.cmake")
  set(sign_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sign_image.cmake")
  set(load_config_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/load_config_directory.py")
  # The system's Python, as the image tests use; it needs nothing but the standard library.
  find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT SYSTEM_PYTHON3)
    find_program(SYSTEM_PYTHON3 python3 REQUIRED)
  endif()
  # Before stripping: the structure is found by its symbol, and objcopy keeps
  # the data directory entry and computes the checksum with it.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${SYSTEM_PYTHON3}" "${load_config_script}" "${image}" "${CMAKE_NM}"
    COMMENT "Setting the load configuration directory of ${target}"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${load_config_script}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DIMAGE=${image}" "-DOBJCOPY=${CMAKE_OBJCOPY}" -P "${strip_script}"
    COMMENT "Stripping ${target}, symbols beside it in its .debug file"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${strip_script}")
  if(NOT (SIGN_PKCS12 OR SIGN_CERT OR SIGN_KEY))
    return()
  endif()
  # The URL list goes as one argument: its ";" must reach the script unescaped.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DIMAGE=${image}" "-DOSSLSIGNCODE=${OSSLSIGNCODE_EXECUTABLE}"
            "-DPKCS12=${SIGN_PKCS12}" "-DCERT=${SIGN_CERT}" "-DKEY=${SIGN_KEY}" "-DPASSWORD_FILE=${SIGN_PASSWORD_FILE}"
            "-DTIMESTAMP_URLS=${SIGN_TIMESTAMP_URLS}" "-DDESCRIPTION=${SIGN_DESCRIPTION}" "-DINFO_URL=${SIGN_INFO_URL}"
            "-DVERIFY_CAFILE=${SIGN_VERIFY_CAFILE}" -P "${sign_script}"
    COMMENT "Signing ${target}"
    VERBATIM)
  # A new certificate, key, password or set of roots re-links and re-signs.
  foreach(file IN ITEMS "${SIGN_PKCS12}" "${SIGN_CERT}" "${SIGN_KEY}" "${SIGN_PASSWORD_FILE}" "${SIGN_VERIFY_CAFILE}"
                        "${sign_script}")
    if(file)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
    endif()
  endforeach()
endfunction()
