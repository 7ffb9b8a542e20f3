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
#       [TIMEOUT <seconds>]
#       [RUN_SERIAL])          runs with no other test beside it
#
# Without JUCE, WEBVIEW or DISPLAY the executable uses GoogleTest's own main. Every test
# case is registered with CTest on its own, so ctest lists cases, not suites.
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/QuillmereShared.cmake)

function(quillmere_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE;WEBVIEW;DISPLAY;RUN_SERIAL" "TIMEOUT" "SOURCES;LINK;LABELS;ENVIRONMENT")
    if(NOT arg_LABELS)
        set(arg_LABELS unit)
    endif()

    add_executable(${name} ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
    if(arg_LINK)
        target_link_libraries(${name} PRIVATE ${arg_LINK})
    endif()

    if(arg_JUCE OR arg_WEBVIEW OR arg_DISPLAY)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
        target_link_libraries(${name} PRIVATE GTest::gtest)
        if(arg_WEBVIEW)
            target_link_libraries(${name} PRIVATE quillmere_webview quillmere_juce_gui)
        else()
            quillmere_link_shared(${name})
        endif()
        if(arg_DISPLAY)
            include(${PROJECT_SOURCE_DIR}/tests/webview/E2eSupport.cmake)
            target_compile_definitions(${name} PRIVATE QUILLMERE_TEST_DISPLAY=1)
            quillmere_e2e_harness(${name})
        endif()
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    quillmere_warnings(${name})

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
    if(arg_RUN_SERIAL)
        string(APPEND properties " RUN_SERIAL TRUE")
    endif()
    # The test, the helper and its web process keep two cores busy: counted so,
    # ctest -j never runs more of them than the machine holds.
    if(arg_DISPLAY)
        string(APPEND properties " PROCESSORS 2")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(CONFIGURE OUTPUT ${script} CONTENT [[
if(DEFINED @name@_TESTS)
    set_tests_properties(${@name@_TESTS} PROPERTIES @properties@)
endif()
]] @ONLY)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
