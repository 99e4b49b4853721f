# Strips a linked image, keeping its symbols beside it:
#   cmake -DIMAGE=file.exe -DOBJCOPY=objcopy -P strip_image.cmake
# writes file.exe.debug (the symbol table and debug sections, for addr2line,
# objdump or gdb) and replaces file.exe by its stripped copy. The stripped copy
# carries no debug section and no symbol table, so none of the build machine's
# paths that they hold. It is written to a new file and renamed over the image:
# the image may be mapped by a running process. On failure no image is left.
cmake_policy(VERSION 3.25)

if(NOT IMAGE OR NOT OBJCOPY)
  message(FATAL_ERROR "usage: cmake -DIMAGE=file.exe -DOBJCOPY=objcopy -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(stripped "${IMAGE}.stripping")
set(symbols "${IMAGE}.debug")
set(symbols_new "${IMAGE}.debug.new")

function(fail text)
  file(REMOVE "${stripped}" "${symbols_new}" "${IMAGE}")
  message(FATAL_ERROR "Stripping ${IMAGE} failed: ${text}\nThe image was removed.")
endfunction()

# objcopy writes a new PE time stamp into what it writes: the current time,
# or SOURCE_DATE_EPOCH when that is set. Zero is what the linker writes with
# --no-insert-timestamp, so the result is the same at any time.
set(ENV{SOURCE_DATE_EPOCH} 0)

file(REMOVE "${stripped}" "${symbols_new}")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${IMAGE}" "${symbols_new}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("objcopy --only-keep-debug: ${rc}\n${out}")
endif()
execute_process(COMMAND "${OBJCOPY}" --strip-all "${IMAGE}" "${stripped}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("objcopy --strip-all: ${rc}\n${out}")
endif()
file(RENAME "${symbols_new}" "${symbols}" RESULT rc)
if(NOT rc EQUAL 0)
  fail("cannot rename ${symbols_new}: ${rc}")
endif()
file(RENAME "${stripped}" "${IMAGE}" RESULT rc)
if(NOT rc EQUAL 0)
  fail("cannot rename ${stripped}: ${rc}")
endif()
