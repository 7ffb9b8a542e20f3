# Lets a test or benchmark executable use the one shared code target without
# compiling JUCE again: the target's own include directories and definitions
# are copied, the JUCE module sources stay compiled once inside Quillmere.
function(quillmere_link_shared target)
    target_link_libraries(${target} PRIVATE Quillmere juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    target_include_directories(${target} PRIVATE
        ${JUCE_MODULES_DIR}
        $<TARGET_PROPERTY:Quillmere,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Quillmere,COMPILE_DEFINITIONS>
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
endfunction()

# JUCE with VST3 and LV2 hosting, compiled once for every executable that plays
# the host (the host tests and the hosted benchmark) instead of once in each.
# The executable gets the modules' include folders and switches, not their
# sources.
function(quillmere_link_juce_hosting target)
    if(NOT TARGET quillmere_juce_hosting)
        add_library(quillmere_juce_hosting STATIC)
        target_link_libraries(quillmere_juce_hosting PRIVATE
            juce::juce_audio_processors juce::juce_audio_formats juce::juce_recommended_config_flags)
        target_compile_definitions(quillmere_juce_hosting PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_STANDALONE_APPLICATION=1
            JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
            $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
        foreach(module juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                       juce_audio_basics juce_audio_processors juce_audio_formats)
            target_include_directories(quillmere_juce_hosting PUBLIC
                $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
            target_compile_definitions(quillmere_juce_hosting PUBLIC
                $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
        endforeach()
        target_link_libraries(quillmere_juce_hosting PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    target_link_libraries(${target} PRIVATE quillmere_juce_hosting)
endfunction()
