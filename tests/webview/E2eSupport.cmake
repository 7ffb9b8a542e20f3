# Included by every folder with end-to-end tests or benchmarks, in whatever
# order they come.
include_guard(GLOBAL)

# Support shared by the end-to-end tests of the web view layer and of the editor.
add_library(quillmere_e2e_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/XvfbSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TestSite.cpp)
quillmere_link_shared(quillmere_e2e_support)
find_package(X11 REQUIRED)
target_link_libraries(quillmere_e2e_support PUBLIC X11::X11)

# The helper is found beside the binary that holds the editor: here the
# test or benchmark itself.
function(quillmere_e2e_test target)
    target_link_libraries(${target} PRIVATE quillmere_e2e_support)
    quillmere_link_shared(${target})
    # A target of its own, so that a rebuilt helper is copied even when the
    # executable itself is not relinked.
    add_custom_target(${target}-helper
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quillmere-webview> ${CMAKE_CURRENT_BINARY_DIR}/
        DEPENDS quillmere-webview
        VERBATIM)
    add_dependencies(${target} ${target}-helper)
endfunction()

