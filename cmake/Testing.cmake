# The one way to add a test executable:
#
#   quillmere_add_test(<name> SOURCES <files...>
#       [JUCE]                 links the shared JUCE code target and the JUCE-aware main
#       [WEBVIEW]              links the web view layer and JUCE's GUI modules instead
#                              of the shared code target: no plug-in in the test
#       [DISPLAY]              end to end: JUCE, a private X server and the web view helper
#       [LINK <libraries...>]  further libraries (engine, stretcher, heap counter, ...)
#       [LABELS <labels...>]   "unit" when none is given
#       [ENVIRONMENT <VAR=value...>]
#       [TIMEOUT <seconds>]    for each case: a guard against a hang, not a speed goal
#       [RUN_SERIAL])          runs with no other test beside it
#
# Without JUCE, WEBVIEW or DISPLAY the executable uses GoogleTest's own main.
#
# A tree builds and registers only the tests with one of QUILLMERE_TEST_LABELS
# (all when empty); the others are left out of the build. The target
# quillmere_tests builds every registered test and what it runs, nothing else.
# With QUILLMERE_TEST_EACH_CASE every case is a CTest test of its own, so ctest
# lists cases; without it each executable is one CTest test that runs all its
# cases in one process, which saves a start-up per case where that start-up is
# slow (the sanitizer trees).
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/QuillmereShared.cmake)

set(QUILLMERE_TEST_LABELS "" CACHE STRING "Build and register only the tests with one of these labels (empty: all)")
option(QUILLMERE_TEST_EACH_CASE "One CTest test per test case rather than per executable" ON)

# Hang guards, far above what the slowest of them takes on a quiet machine.
set(QUILLMERE_TEST_DISCOVERY_TIMEOUT 600)
set(QUILLMERE_TEST_EXECUTABLE_TIMEOUT 3600)

add_custom_target(quillmere_tests)

# Sets <out> to TRUE when this tree runs tests with any of the labels.
function(quillmere_test_wanted out)
    set(wanted FALSE)
    if(NOT QUILLMERE_TEST_LABELS)
        set(wanted TRUE)
    endif()
    foreach(label IN LISTS ARGN)
        if(label IN_LIST QUILLMERE_TEST_LABELS)
            set(wanted TRUE)
        endif()
    endforeach()
    set(${out} ${wanted} PARENT_SCOPE)
endfunction()

# Registers a test that is a command rather than a GoogleTest executable;
# NEEDS names the targets the command runs.
#
#   quillmere_add_command_test(<name> COMMAND <args...> [WORKING_DIRECTORY <dir>]
#       [NEEDS <targets...>] [LABELS <labels...>])
function(quillmere_add_command_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY" "COMMAND;NEEDS;LABELS")
    if(NOT arg_LABELS)
        set(arg_LABELS unit)
    endif()
    quillmere_test_wanted(wanted ${arg_LABELS})
    if(NOT wanted)
        return()
    endif()
    if(arg_WORKING_DIRECTORY)
        add_test(NAME ${name} COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
    else()
        add_test(NAME ${name} COMMAND ${arg_COMMAND})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    if(arg_NEEDS)
        add_dependencies(quillmere_tests ${arg_NEEDS})
    endif()
endfunction()

# Registers the cases of a GoogleTest executable, each on its own or all in one
# CTest test as QUILLMERE_TEST_EACH_CASE says.
#
#   quillmere_register_gtest(<target> LABELS <labels...> [ENVIRONMENT <VAR=value...>]
#       [TIMEOUT <seconds>] [PROCESSORS <n>] [RUN_SERIAL])
function(quillmere_register_gtest name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "TIMEOUT;PROCESSORS" "LABELS;ENVIRONMENT")
    add_dependencies(quillmere_tests ${name})

    if(NOT QUILLMERE_TEST_EACH_CASE)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" TIMEOUT ${QUILLMERE_TEST_EXECUTABLE_TIMEOUT})
        if(arg_ENVIRONMENT)
            set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
        endif()
        if(arg_PROCESSORS)
            set_tests_properties(${name} PROPERTIES PROCESSORS ${arg_PROCESSORS})
        endif()
        if(arg_RUN_SERIAL)
            set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
        endif()
        return()
    endif()

    # Discovered cases get their properties from a script of their own that
    # CTest reads after the discovered list: gtest_discover_tests would split
    # a list value such as "unit;threads" into separate arguments.
    set(properties "LABELS [==[${arg_LABELS}]==]")
    if(arg_ENVIRONMENT)
        string(APPEND properties " ENVIRONMENT [==[${arg_ENVIRONMENT}]==]")
    endif()
    if(arg_TIMEOUT)
        string(APPEND properties " TIMEOUT ${arg_TIMEOUT}")
    endif()
    if(arg_PROCESSORS)
        string(APPEND properties " PROCESSORS ${arg_PROCESSORS}")
    endif()
    if(arg_RUN_SERIAL)
        string(APPEND properties " RUN_SERIAL TRUE")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(CONFIGURE OUTPUT ${script} CONTENT [[
if(DEFINED @name@_TESTS)
    set_tests_properties(${@name@_TESTS} PROPERTIES @properties@)
endif()
]] @ONLY)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${QUILLMERE_TEST_DISCOVERY_TIMEOUT})
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Sets <out> to the target of the JUCE-aware main for a kind of test: against
# the shared code target or the web view layer, with or without a private X
# server. Each kind is compiled once, not once per executable.
function(quillmere_test_main out kind display)
    set(target quillmere_test_main_${kind})
    if(display)
        string(APPEND target _display)
    endif()
    if(NOT TARGET ${target})
        add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
        target_link_libraries(${target} PRIVATE GTest::gtest)
        if(kind STREQUAL "webview")
            target_link_libraries(${target} PRIVATE quillmere_webview quillmere_juce_gui)
        else()
            quillmere_link_shared(${target})
        endif()
        if(display)
            include(${PROJECT_SOURCE_DIR}/tests/webview/E2eSupport.cmake)
            target_compile_definitions(${target} PRIVATE QUILLMERE_TEST_DISPLAY=1)
            target_link_libraries(${target} PRIVATE quillmere_e2e_support)
        endif()
        quillmere_warnings(${target})
    endif()
    set(${out} ${target} PARENT_SCOPE)
endfunction()

function(quillmere_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE;WEBVIEW;DISPLAY;RUN_SERIAL" "TIMEOUT" "SOURCES;LINK;LABELS;ENVIRONMENT")
    if(NOT arg_LABELS)
        set(arg_LABELS unit)
    endif()

    # A test this tree does not run is still defined, so that the folder's own
    # settings for it apply, but it is not built.
    quillmere_test_wanted(wanted ${arg_LABELS})
    if(wanted)
        add_executable(${name} ${arg_SOURCES})
    else()
        add_executable(${name} EXCLUDE_FROM_ALL ${arg_SOURCES})
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
    if(arg_LINK)
        target_link_libraries(${name} PRIVATE ${arg_LINK})
    endif()

    if(arg_JUCE OR arg_WEBVIEW OR arg_DISPLAY)
        target_link_libraries(${name} PRIVATE GTest::gtest)
        if(arg_WEBVIEW)
            target_link_libraries(${name} PRIVATE quillmere_webview quillmere_juce_gui)
            quillmere_test_main(main webview "${arg_DISPLAY}")
        else()
            quillmere_link_shared(${name})
            quillmere_test_main(main shared "${arg_DISPLAY}")
        endif()
        target_link_libraries(${name} PRIVATE ${main})
        if(arg_DISPLAY)
            include(${PROJECT_SOURCE_DIR}/tests/webview/E2eSupport.cmake)
            target_compile_definitions(${name} PRIVATE QUILLMERE_TEST_DISPLAY=1)
            quillmere_e2e_harness(${name})
        endif()
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    quillmere_warnings(${name})

    if(NOT wanted)
        return()
    endif()

    set(options)
    if(arg_RUN_SERIAL)
        list(APPEND options RUN_SERIAL)
    endif()
    # The test, the helper and its web process keep two cores busy: counted so,
    # ctest -j never runs more of them than the machine holds.
    if(arg_DISPLAY)
        list(APPEND options PROCESSORS 2)
    endif()
    if(arg_TIMEOUT)
        list(APPEND options TIMEOUT ${arg_TIMEOUT})
    endif()
    if(arg_ENVIRONMENT)
        list(APPEND options ENVIRONMENT ${arg_ENVIRONMENT})
    endif()
    quillmere_register_gtest(${name} LABELS ${arg_LABELS} ${options})
endfunction()
