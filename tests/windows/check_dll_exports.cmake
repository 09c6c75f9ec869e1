# Reads the export and import tables of the DLL LIBRARY with OBJDUMP -p.
# The exports must be exactly the names listed as global in the linker
# version script EXPECTED, undecorated (no leading underscore, no @n suffix)
# and reachable by name; the imports must be system DLLs only, so the DLL
# runs on a Windows without the compiler's runtime or zlib beside it.
cmake_minimum_required(VERSION 3.18)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")

# The names follow the "[Ordinal/Name Pointer] Table" heading, one per line
# as "[   n] Name", up to the first empty line.
set(actual "")
set(in_names FALSE)
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names)
    if(line MATCHES "^\t*\\[ *[0-9]+\\] (.+)$")
      list(APPEND actual "${CMAKE_MATCH_1}")
    else()
      set(in_names FALSE)
    endif()
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    list(APPEND imports "${dll}")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../export_names.cmake)
klarvo_expected_exports(${EXPECTED} expected)
list(SORT actual)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "DLL exports differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()

set(allowed kernel32.dll msvcrt.dll ucrtbase.dll user32.dll advapi32.dll)
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which a Windows host does not provide")
  endif()
endforeach()
message(STATUS "exported: ${actual}; imports: ${imports}")
