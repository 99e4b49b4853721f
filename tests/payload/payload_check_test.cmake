# The build's check of a payload folder: a good folder passes and gives one
# resource line per row; a folder with several faults stops with one message
# that names every fault.
#   cmake -DMAKE_PAYLOAD=exe -DROWS_FILE=def -DCHECK_SCRIPT=cmake -DWORK=dir -P payload_check_test.cmake
cmake_policy(VERSION 3.25)

set(failures 0)
macro(fail what)
  message(SEND_ERROR "expected: ${what}")
  math(EXPR failures "${failures} + 1")
endmacro()

function(run_check dir out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DPAYLOAD_DIR=${dir}" "-DRC_FILE=${WORK}/check.rc" -P "${CHECK_SCRIPT}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(good "${WORK}/good")
# Any file serves as the setup engine here: the check looks at signatures only.
execute_process(COMMAND "${MAKE_PAYLOAD}" "${good}" --engine "${ROWS_FILE}" RESULT_VARIABLE made OUTPUT_QUIET)
if(NOT made EQUAL 0)
  fail("make_payload writes a payload")
endif()

run_check("${good}" result output)
if(NOT result EQUAL 0)
  fail("the generated payload passes: ${output}")
endif()
file(STRINGS "${WORK}/check.rc" lines REGEX " FILE ")
list(LENGTH lines count)
if(NOT count EQUAL 23)
  fail("23 FILE resources in the script, found ${count}")
endif()
list(GET lines 0 first)
if(NOT first MATCHES "^TEST1 FILE .*/brivante.ex_\"$")
  fail("row 1 first, named in upper case: ${first}")
endif()

set(bad "${WORK}/bad")
file(COPY "${good}/" DESTINATION "${bad}")
file(REMOVE "${bad}/Toolbox.ex_" "${bad}/Setup.lst")
file(WRITE "${bad}/Gallery.ex_" "MZ not packed")
file(WRITE "${bad}/Notes.txt" "!HZL packed after all")
file(REMOVE "${WORK}/check.rc")
run_check("${bad}" result output)
if(result EQUAL 0)
  fail("the faulty folder stops the build")
endif()
if(EXISTS "${WORK}/check.rc")
  fail("no resource script for a faulty folder")
endif()
foreach(fault IN ITEMS "Toolbox.ex_ is missing" "Setup.lst is missing"
                       "Gallery.ex_ is named as an LZH file but does not begin with"
                       "Notes.txt is a plain file but begins with the LZH signature" "(4 problem")
  string(FIND "${output}" "${fault}" at)
  if(NOT at GREATER -1)
    fail("the message names \"${fault}\": ${output}")
  endif()
endforeach()

run_check("${WORK}/none" result output)
if(result EQUAL 0)
  fail("a missing folder stops the build")
endif()
string(FIND "${output}" "the folder does not exist" at)
if(NOT at GREATER -1)
  fail("the message says the folder is missing: ${output}")
endif()

if(failures)
  message(FATAL_ERROR "${failures} expectation(s) failed")
endif()
