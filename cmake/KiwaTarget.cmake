# Compile settings every project target shares: strict Qt string casts, warnings, optional -Werror.
function(kiwa_strict target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH QT_NO_KEYWORDS)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(KIWA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One GoogleTest executable for a module's tests; every test is its own ctest entry. Tests are
# labelled unit unless their suite is listed under E2E (they start kiwa-service or the application)
# or QML (they draw QML offscreen). Without the local service (KIWA_BUILD_SERVICE off) the E2E ones
# are built but not registered.
#   kiwa_module_tests(kiwa_core_tests SOURCES a_test.cpp ... E2E AuthE2eTest ... QML ...)
function(kiwa_module_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;E2E;QML" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kiwa_strict(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock kiwa_test_main kiwa_testing kiwa_qt_test)
  set(tagged "")
  foreach(label e2e qml)
    string(TOUPPER ${label} key)
    if(ARG_${key})
      # A value-parameterized suite runs as <Prefix>/<Suite>.<Test>/<N>.
      set(suites "")
      foreach(suite ${ARG_${key}})
        list(APPEND suites "${suite}.*" "*/${suite}.*")
      endforeach()
      list(JOIN suites ":" filter)
      list(APPEND tagged ${suites})
      if(label STREQUAL e2e AND NOT KIWA_BUILD_SERVICE)
        continue()
      endif()
      kiwa_discover(${name} ${label} "${filter}")
    endif()
  endforeach()
  if(ARG_E2E AND KIWA_BUILD_SERVICE)
    add_dependencies(${name} kiwa-service)
  endif()
  list(JOIN tagged ":" others)
  kiwa_discover(${name} unit "-${others}")
endfunction()

function(kiwa_discover name label filter)
  gtest_discover_tests(${name} TEST_FILTER "${filter}"
    PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIWA_TEST_RUN=1"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Settings every QML module shares; call after qt_add_qml_module.
function(kiwa_qml_module target)
  if(NOT KIWA_QML_TO_CPP)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()
