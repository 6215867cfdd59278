# Fixed settings of the build, written into one generated header (tamarel/build_config.h).
# Development builds talk to the local devserver.
set(TAMAREL_BASE_URL "http://127.0.0.1:8787" CACHE STRING "Origin of the REST server, without a trailing slash")
set(TAMAREL_MANIFEST_URL "http://127.0.0.1:8787/version.json" CACHE STRING "Address of the version manifest")
set(TAMAREL_SUPPORT_MAIL "soporte@orlent.com.co" CACHE STRING "Support mail address")
set(TAMAREL_SUPPORT_CHAT_NUMBER "573001234567" CACHE STRING "Support chat number, international form for links")
set(TAMAREL_SUPPORT_CHAT_DISPLAY "300 123 4567" CACHE STRING "Support chat number as shown to people")
set(TAMAREL_CHAT_BASE_URL "https://wa.me/" CACHE STRING "Base address of the chat service")
set(TAMAREL_DEVELOPER_LINE "Orlent S.A.S." CACHE STRING "Developer line of the about card")
set(TAMAREL_SOURCE_URL "https://github.com/orlent/tamarel" CACHE STRING "Source repository link")

# A release build is one for users: its server and manifest must be https, checked here and again
# when the program runs. A Release build type is a release build unless told otherwise.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_release_default ON)
else()
  set(_release_default OFF)
endif()
option(TAMAREL_RELEASE "A build for users: only https server and manifest addresses" ${_release_default})
include(TamarelAddresses)
tamarel_require_address(TAMAREL_BASE_URL "${TAMAREL_BASE_URL}" ${TAMAREL_RELEASE})
tamarel_require_address(TAMAREL_MANIFEST_URL "${TAMAREL_MANIFEST_URL}" ${TAMAREL_RELEASE})
if(TAMAREL_RELEASE)
  set(TAMAREL_RELEASE_VALUE true)
else()
  set(TAMAREL_RELEASE_VALUE false)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/tamarel/build_config.h @ONLY)
add_library(tamarel_config INTERFACE)
target_include_directories(tamarel_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
