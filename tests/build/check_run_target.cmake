# cmake -DNINJA=... -DBUILD_DIR=... -DTARGET=... -P check_run_target.cmake
# Every command that building TARGET from nothing would run, and none of them compiles a test or a
# benchmark.
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t commands ${TARGET}
                OUTPUT_VARIABLE _commands ERROR_VARIABLE _error RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "ninja could not list the commands of ${TARGET}: ${_error}")
endif()
if(NOT _commands MATCHES "program/tamarel" OR NOT _commands MATCHES "tamarel-devserver")
  message(FATAL_ERROR "${TARGET} does not build the program and the demo server")
endif()
string(REGEX MATCHALL "[^ ]*(/tests/[^ ]*/test_[^ /]*\\.cpp|/bench/[^ ]*\\.cpp|gtest_main)" _found "${_commands}")
if(_found)
  list(REMOVE_DUPLICATES _found)
  message(FATAL_ERROR "${TARGET} builds tests or benchmarks: ${_found}")
endif()
