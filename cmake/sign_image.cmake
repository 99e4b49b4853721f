# Signs an image with an Authenticode signature (SHA-256) and verifies it:
#   cmake -DIMAGE=file.exe -DOSSLSIGNCODE=osslsigncode
#         (-DPKCS12=file.p12 | -DCERT=chain.pem -DKEY=key.pem) [-DPASSWORD_FILE=file]
#         [-DTIMESTAMP_URLS=url;url...] [-DDESCRIPTION=text] [-DINFO_URL=url]
#         [-DVERIFY_CAFILE=roots.pem] -P sign_image.cmake
# The signed copy is written to a new file, verified (with a good time stamp
# when URLs are given) and renamed over the image: the image may be mapped by a
# running process, and osslsigncode does not overwrite files anyway. Any failure
# removes the image, so that nothing at its path can be taken for the signed one.
# The password is read by osslsigncode from PASSWORD_FILE; it never appears on
# a command line.
cmake_policy(VERSION 3.25)

if(NOT DEFINED IMAGE OR NOT DEFINED OSSLSIGNCODE OR NOT (PKCS12 OR (CERT AND KEY)))
  message(FATAL_ERROR "usage: see ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(signed "${IMAGE}.signing")
if(CMAKE_HOST_WIN32)
  set(no_input NUL)
else()
  set(no_input /dev/null)
endif()

function(fail text)
  file(REMOVE "${signed}" "${IMAGE}")
  message(FATAL_ERROR "Signing ${IMAGE} failed: ${text}\nThe image was removed.")
endfunction()

# osslsigncode with its output captured; no input, so that nothing can wait for
# a password typed in.
function(run_osslsigncode out_rc out_text)
  execute_process(COMMAND "${OSSLSIGNCODE}" ${ARGN} INPUT_FILE "${no_input}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text TIMEOUT 600)
  set(${out_rc} "${rc}" PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(sign_args sign -h sha256)
if(PKCS12)
  list(APPEND sign_args -pkcs12 "${PKCS12}")
else()
  list(APPEND sign_args -certs "${CERT}" -key "${KEY}")
endif()
if(PASSWORD_FILE)
  list(APPEND sign_args -readpass "${PASSWORD_FILE}")
endif()
if(DESCRIPTION)
  list(APPEND sign_args -n "${DESCRIPTION}")
endif()
if(INFO_URL)
  list(APPEND sign_args -i "${INFO_URL}")
endif()
foreach(url IN LISTS TIMESTAMP_URLS)
  list(APPEND sign_args -ts "${url}")
endforeach()
list(APPEND sign_args -in "${IMAGE}" -out "${signed}")

file(REMOVE "${signed}")
run_osslsigncode(rc text ${sign_args})
if(NOT rc EQUAL 0)
  fail("osslsigncode sign: ${rc}\n${text}")
endif()

set(verify_args verify)
if(VERIFY_CAFILE)
  list(APPEND verify_args -CAfile "${VERIFY_CAFILE}")
  if(TIMESTAMP_URLS)
    list(APPEND verify_args -TSA-CAfile "${VERIFY_CAFILE}")
  endif()
endif()
list(APPEND verify_args -in "${signed}")
run_osslsigncode(rc text ${verify_args})
# The exit code alone says nothing about the time stamp or the checksum.
set(problems "")
if(NOT rc EQUAL 0)
  list(APPEND problems "osslsigncode verify: ${rc}")
endif()
if(NOT text MATCHES "Message digest algorithm *: SHA256")
  list(APPEND problems "the digest is not SHA-256")
endif()
if(NOT text MATCHES "\nSignature verification: ok")
  list(APPEND problems "the signature does not verify")
endif()
if(TIMESTAMP_URLS AND NOT text MATCHES "Timestamp Server Signature verification: ok")
  list(APPEND problems "the time stamp does not verify")
endif()
# 2.9 prints "PE checksum : X" when it is right, and the header's and the
# computed one with a warning when not; 2.5 always prints both.
set(current "")
set(calculated "")
if(text MATCHES "Current PE checksum *: *([0-9A-Fa-f]+)")
  set(current "${CMAKE_MATCH_1}")
endif()
if(text MATCHES "Calculated PE checksum *: *([0-9A-Fa-f]+)")
  set(calculated "${CMAKE_MATCH_1}")
endif()
if(NOT text MATCHES "PE checksum *: *[0-9A-Fa-f]+" OR text MATCHES "invalid PE checksum"
   OR NOT current STREQUAL calculated)
  list(APPEND problems "the PE checksum is wrong")
endif()
if(problems)
  list(JOIN problems "; " summary)
  fail("${summary}\n${text}")
endif()

file(CHMOD "${signed}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)
file(RENAME "${signed}" "${IMAGE}" RESULT rc)
if(NOT rc EQUAL 0)
  fail("cannot rename ${signed}: ${rc}")
endif()
# 2.9 says "Timestamp time: ...", 2.5 "The signature is timestamped: ...".
if(text MATCHES "(Timestamp time|The signature is timestamped): ([^\n]*)")
  set(stamp "time stamp ${CMAKE_MATCH_2}")
else()
  set(stamp "no time stamp")
endif()
message(STATUS "Signed and verified ${IMAGE} (SHA-256, ${stamp})")
