# The helper's native drawing of the moving pictures: the canvases (cairo,
# FreeType, fontconfig) and the script context that runs the page's own
# renderers (JavaScriptCore) in a library the tests link too, and the scene
# script bundled from page/src/native/ with the page's monospaced font,
# embedded in the helper. Without the page build the helper draws nothing
# itself and the page draws its pictures.
pkg_check_modules(QUILLMERE_NATIVE_CANVAS REQUIRED IMPORTED_TARGET
    cairo cairo-ft freetype2 fontconfig javascriptcoregtk-4.1)

add_library(quillmere_native_canvas STATIC
    ${CMAKE_CURRENT_LIST_DIR}/CanvasCommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CanvasSurface.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CanvasText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SceneScript.cpp)
target_include_directories(quillmere_native_canvas PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(quillmere_native_canvas PUBLIC PkgConfig::QUILLMERE_NATIVE_CANVAS)
quillmere_warnings(quillmere_native_canvas)

target_sources(quillmere-webview PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/NativeAreas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NativeDrawing.cpp)
target_link_libraries(quillmere-webview PRIVATE quillmere_native_canvas)

if(QUILLMERE_PAGE)
    find_program(QUILLMERE_NPM npm REQUIRED)
    set(_page_src ${PROJECT_SOURCE_DIR}/page)
    set(_native_out ${CMAKE_CURRENT_BINARY_DIR}/native)
    set(QUILLMERE_NATIVE_SCENE ${_native_out}/native-scene.js)
    set(QUILLMERE_NATIVE_MONO ${_page_src}/node_modules/@fontsource/ibm-plex-mono/files/ibm-plex-mono-latin-400-normal.woff2)
    file(GLOB_RECURSE _native_inputs CONFIGURE_DEPENDS ${_page_src}/src/*.js)
    add_custom_command(
        OUTPUT ${QUILLMERE_NATIVE_SCENE}
        COMMAND ${QUILLMERE_NPM} run build:native --silent -- --outDir ${_native_out}
        WORKING_DIRECTORY ${_page_src}
        DEPENDS ${_native_inputs} ${_page_src}/vite.native.config.js ${_page_src}/package.json
        COMMENT "Bundling the native drawing's scene script"
        VERBATIM)

    set(_assets ${CMAKE_CURRENT_BINARY_DIR}/generated/NativeAssets.cpp)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/NativeAssets.cpp.in ${_assets} @ONLY)
    # .incbin hides the files from the build system: they are named here.
    set_source_files_properties(${_assets} PROPERTIES
        OBJECT_DEPENDS "${QUILLMERE_NATIVE_SCENE};${QUILLMERE_NATIVE_MONO}")
    target_sources(quillmere-webview PRIVATE ${_assets})
else()
    target_sources(quillmere-webview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NativeAssetsNone.cpp)
endif()
