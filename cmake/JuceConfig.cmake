# The JUCE settings every JUCE build of ours shares, so that code compiled once
# against JUCE's headers (the web view layer) links unchanged into the plug-in
# and into the web view layer's own tests.
include_guard(GLOBAL)

set(QUILLMERE_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# JUCE's GUI headers with those settings and no JUCE code, for libraries that
# end up in a binary that has JUCE compiled in already. The debug switches
# match JUCE's own, since they change the layout of JUCE's classes.
add_library(quillmere_juce_headers INTERFACE)
target_include_directories(quillmere_juce_headers INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(quillmere_juce_headers INTERFACE
    ${QUILLMERE_JUCE_DEFINITIONS}
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_gui_basics=1
    JUCE_MODULE_AVAILABLE_juce_gui_extra=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# JUCE's GUI modules compiled on their own, for executables without the
# plug-in: the web view layer's tests.
add_library(quillmere_juce_gui STATIC)
target_link_libraries(quillmere_juce_gui
    PRIVATE juce::juce_gui_extra juce::juce_recommended_config_flags
    PUBLIC quillmere_juce_headers juce::pkgconfig_JUCE_IMG_LINUX_DEPS juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
