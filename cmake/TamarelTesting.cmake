# tamarel_add_tests(LIBS <targets...>): one GoogleTest executable for every test_*.cpp in the
# calling folder, each registered with CTest. UI tests run on the offscreen platform.
function(tamarel_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The header-only helpers of tests/support (the task runner) are reached by every test.
    target_include_directories(${_name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype;TZ=UTC"
      TIMEOUT 300)
  endforeach()
endfunction()
