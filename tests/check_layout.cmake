# Runs clang-format in dry-run mode over the project's C and C++ sources and
# fails when any file differs from the layout it would write.
file(GLOB_RECURSE sources
  ${ROOT}/include/*.h ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/tests/*.c ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp
  ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp ${ROOT}/examples/*.c ${ROOT}/examples/*.cpp)
list(FILTER sources EXCLUDE REGEX "/tests/data/|/fuzz/corpus/")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
  RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sources differ from the clang-format layout:\n${messages}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources in layout")
