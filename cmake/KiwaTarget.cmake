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

# A GoogleTest executable registered with ctest under a label; tests run offscreen.
function(kiwa_gtest name label)
  add_executable(${name} ${ARGN})
  kiwa_strict(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock kiwa_test_main)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIWA_TEST_RUN=1"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Settings every QML module shares; call after qt_add_qml_module.
function(kiwa_qml_module target)
  if(NOT KIWA_QML_TO_CPP)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()
