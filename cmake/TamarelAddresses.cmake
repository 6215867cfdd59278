# Which server and manifest addresses a build may carry. A release build talks only https; a
# development build may also use plain http on this machine (the devserver). Usable from a
# configure run and from `cmake -P`.
function(tamarel_address_allowed out url release)
  set(_allowed FALSE)
  if(url MATCHES "^https://[^/?#:@]+(:[0-9]+)?([/?#].*)?$")
    set(_allowed TRUE)
  elseif(NOT release AND url MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?([/?#].*)?$")
    set(_allowed TRUE)
  endif()
  set(${out} ${_allowed} PARENT_SCOPE)
endfunction()

# Stops the configure run when `url`, the value of the setting `name`, is not allowed.
function(tamarel_require_address name url release)
  tamarel_address_allowed(_ok "${url}" ${release})
  if(NOT _ok)
    if(release)
      message(FATAL_ERROR "${name} must be an https address in a release build, not \"${url}\"")
    else()
      message(FATAL_ERROR "${name} must be an https address, or http on 127.0.0.1, not \"${url}\"")
    endif()
  endif()
endfunction()

# From `cmake -DURL=... -DRELEASE=ON|OFF -P TamarelAddresses.cmake`: fails when the address is refused.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tamarel_require_address(URL "${URL}" ${RELEASE})
endif()
