# cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM_DIR=... -P check_install.cmake
# tamarel's library path holds $ORIGIN and nothing else, the built one and the installed one alike.
function(require_origin_only path)
  execute_process(COMMAND readelf -d ${path} OUTPUT_VARIABLE _dynamic)
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" _paths "${_dynamic}")
  if(NOT _paths MATCHES "^\\(RUNPATH\\) +Library runpath: \\[\\$ORIGIN\\]$")
    message(FATAL_ERROR "the library path of ${path} is not only $ORIGIN: ${_paths}")
  endif()
endfunction()

require_origin_only(${BUILD_DIR}/program/tamarel)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE _result
                OUTPUT_QUIET)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_result}")
endif()

set(_program ${PREFIX}/${PROGRAM_DIR})
set(_files tamarel data/app.so data/libtamarel_informacion_pdf.so libtamarel_file_saving_plugin.so libtamarel_file_selection_plugin.so
           libtamarel_secure_storage_plugin.so libtamarel_pdf_printing_plugin.so libtamarel_link_opening_plugin.so)
foreach(_file IN LISTS _files)
  if(NOT EXISTS ${_program}/${_file})
    message(FATAL_ERROR "missing from the installed program: ${_file}")
  endif()
  if(_file STREQUAL "tamarel")
    require_origin_only(${_program}/tamarel)
  else()
    execute_process(COMMAND readelf -d ${_program}/${_file} OUTPUT_VARIABLE _dynamic)
    string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" _paths "${_dynamic}")
    if(_paths)
      message(FATAL_ERROR "${_file} carries a library path: ${_paths}")
    endif()
  endif()
endforeach()

# Everything the program needs resolves from beside it or from the system.
execute_process(COMMAND ldd ${_program}/tamarel OUTPUT_VARIABLE _libraries)
if(_libraries MATCHES "not found" OR _libraries MATCHES "${BUILD_DIR}/program")
  message(FATAL_ERROR "tamarel's libraries:\n${_libraries}")
endif()

# The report's PDF library (and the TLS stack under it) is loaded when a report is written, not
# with the program.
execute_process(COMMAND ldd ${_program}/data/app.so OUTPUT_VARIABLE _app_libraries)
if(_app_libraries MATCHES "libqpdf")
  message(FATAL_ERROR "app.so loads qpdf at start-up:\n${_app_libraries}")
endif()
