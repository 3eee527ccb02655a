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

# Precompiles the system headers most of a target's sources include (Qt Core containers and JSON,
# QCoro tasks, the QML engine, GoogleTest): parsing them is most of each file's compile time.
# QCORO, QML and TEST add those libraries' headers; the target must link them.
#   kiwa_precompile(kiwa_messaging QCORO QML)
function(kiwa_precompile target)
  if(NOT KIWA_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "QCORO;QML;TEST" "" "" ${ARGN})
  set(headers <functional> <memory> <optional> <algorithm> <QObject> <QString> <QStringList> <QList>
      <QHash> <QPointer> <QUrl> <QDateTime> <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue>)
  if(ARG_QCORO)
    list(APPEND headers <QCoro/QCoroTask>)
  endif()
  if(ARG_QML)
    list(APPEND headers <QQmlEngine>)
  endif()
  if(ARG_TEST)
    list(APPEND headers <gtest/gtest.h> <QSignalSpy> <QTemporaryDir>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Compiles a target's .cpp files in batches of `size`, each batch one file that includes them, once the
# directory's CMakeLists is done (sources added later still count). A batch parses the shared headers
# and instantiates the shared templates once for all its files: a cold build takes a fraction of the
# time. The batch files include their sources by paths relative to the build folder, so a checkout in
# another folder hits the compiler cache (CMake's own unity build writes absolute paths). Files that
# include their own .moc stay on their own. Off with -DKIWA_UNITY=OFF.
function(kiwa_unity target size)
  if(KIWA_UNITY)
    # A deferred call expands its arguments when it runs: write the values in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL kiwa_unity_now [[${target}]] ${size})")
  endif()
endfunction()

function(kiwa_unity_now target size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(unity_dir "${binary_dir}/${target}_unity")
  set(batch "")
  set(batch_files "")
  set(index 0)
  set(count 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
    if(generated OR NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" own_moc REGEX "^#include \".*\\.moc\"")
    if(own_moc)
      continue()
    endif()
    file(RELATIVE_PATH relative "${unity_dir}" "${path}")
    string(APPEND batch "#include \"${relative}\"\n")
    list(APPEND batch_files "${path}")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      kiwa_unity_batch(${target} "${unity_dir}" ${index} "${batch}" "${batch_files}")
      math(EXPR index "${index} + 1")
      set(batch "")
      set(batch_files "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    kiwa_unity_batch(${target} "${unity_dir}" ${index} "${batch}" "${batch_files}")
  endif()
  # GCC takes an included .cpp for a header and warns of its anonymous-namespace types in coroutine
  # frames as it would for a header's; in a batch that is each file's own, as before.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

function(kiwa_unity_batch target unity_dir index content files)
  set(file "${unity_dir}/batch_${index}.cpp")
  # Written only when it changes, so a new configure does not rebuild the batch.
  file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated: compiles these files as one.\n${content}")
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${file}")
endfunction()

# One GoogleTest executable for a module's tests; every test is its own ctest entry. Tests are
# labelled unit unless their suite is listed under E2E (they start kiwa-service or the application)
# or QML (they draw QML offscreen). Suites under APP_DATA (e2e ones) use the application's data folder
# of the test process (named after the executable), which they wipe: ctest runs them one at a time. Without the local service
# (KIWA_BUILD_SERVICE off) the e2e ones are built but not registered.
#   kiwa_module_tests(kiwa_core_tests SOURCES a_test.cpp ... E2E AuthE2eTest ... QML ... APP_DATA ...)
function(kiwa_module_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;E2E;QML;APP_DATA" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kiwa_strict(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock kiwa_test_main kiwa_testing kiwa_qt_test)
  list(LENGTH ARG_SOURCES source_count)
  if(source_count GREATER 2) # a precompiled header costs about as much as two files save
    kiwa_precompile(${name} QCORO TEST)
  endif()
  kiwa_unity(${name} 6)
  kiwa_suite_patterns(app_data ${ARG_APP_DATA})
  kiwa_suite_patterns(e2e ${ARG_E2E})
  kiwa_suite_patterns(qml ${ARG_QML})
  if(KIWA_BUILD_SERVICE)
    if(ARG_APP_DATA)
      kiwa_discover(${name} e2e "${app_data}" "" RESOURCE_LOCK ${name}_app_data)
    endif()
    if(ARG_E2E)
      kiwa_discover(${name} e2e "${e2e}" "${app_data}")
    endif()
    if(ARG_E2E OR ARG_APP_DATA)
      add_dependencies(${name} kiwa-service)
    endif()
  endif()
  if(ARG_QML)
    kiwa_discover(${name} qml "${qml}" "")
  endif()
  kiwa_discover(${name} unit "*" "${app_data}:${e2e}:${qml}")
endfunction()

# The gtest filter patterns of suites; a value-parameterized one runs as <Prefix>/<Suite>.<Test>/<N>.
function(kiwa_suite_patterns out)
  set(patterns "")
  foreach(suite ${ARGN})
    list(APPEND patterns "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN patterns ":" joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Registers the tests of `name` matching `include` but not `exclude` under `label`. The properties
# are written out as a flat list, so each value holds exactly one item: a second "A=B" in ENVIRONMENT
# would be read as a property name and swallow whatever follows it (the RESOURCE_LOCK of app-data
# suites, for one).
function(kiwa_discover name label include exclude)
  gtest_discover_tests(${name} TEST_FILTER "${include}-${exclude}"
    PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARGN}
    DISCOVERY_TIMEOUT 60)
endfunction()

# Settings every QML module shares; call after qt_add_qml_module.
function(kiwa_qml_module target)
  if(NOT KIWA_QML_TO_CPP)
    set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
  endif()
endfunction()
