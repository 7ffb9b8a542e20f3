# Included by every folder with end-to-end tests or benchmarks, in whatever
# order they come.
include_guard(GLOBAL)

# Support shared by the end-to-end tests of the web view layer and of the
# editor. Compiled against JUCE's headers only: JUCE itself comes from the
# executable, the plug-in's shared code or quillmere_juce_gui.
add_library(quillmere_e2e_support OBJECT
    ${CMAKE_CURRENT_LIST_DIR}/XvfbSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessagePump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestSite.cpp)
find_package(X11 REQUIRED)
target_include_directories(quillmere_e2e_support PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quillmere_e2e_support PUBLIC quillmere_juce_headers X11::X11)
quillmere_warnings(quillmere_e2e_support)

# The support and the helper program beside the executable, which finds the
# helper beside itself. The copy is a target of its own, so that a rebuilt
# helper is copied even when the executable itself is not relinked.
function(quillmere_e2e_harness target)
    target_link_libraries(${target} PRIVATE quillmere_e2e_support)
    add_custom_target(${target}-helper
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quillmere-webview> ${CMAKE_CURRENT_BINARY_DIR}/
        DEPENDS quillmere-webview
        VERBATIM)
    add_dependencies(${target} ${target}-helper)
endfunction()

# The harness with the plug-in's shared code.
function(quillmere_e2e_test target)
    quillmere_e2e_harness(${target})
    quillmere_link_shared(${target})
endfunction()
