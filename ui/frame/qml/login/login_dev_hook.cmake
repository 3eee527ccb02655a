# Local development only: `cmake -DCMAKE_PROJECT_INCLUDE=<this file>` builds the sign-in screen
# module right after ui/frame (when the top level first reads KIWA_BUILD_SERVICE), until
# ui/frame/CMakeLists.txt adds it itself.
function(_kiwa_login_dev_hook variable access)
  get_property(added GLOBAL PROPERTY KIWA_LOGIN_DEV_ADDED)
  if(NOT added AND TARGET kiwa_frame)
    set_property(GLOBAL PROPERTY KIWA_LOGIN_DEV_ADDED ON)
    add_subdirectory(${CMAKE_SOURCE_DIR}/ui/frame/qml/login ${CMAKE_BINARY_DIR}/ui/frame/qml/login)
  endif()
endfunction()
variable_watch(KIWA_BUILD_SERVICE _kiwa_login_dev_hook)
