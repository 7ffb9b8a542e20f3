# JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping, and the
# std::vector inside it, on every block (setUpInputChannels in
# juce_VST3Common.h): one allocation and one free on the audio thread. The
# wrapper is compiled against a copy of that one header, mended to take the
# mapping by reference. Only the wrapper's translation unit includes the
# header in the plug-in (JUCE's VST3 hosting is off there), so the module
# holds one definition of it. A header in which the line is no longer found
# fails the configure, so a changed JUCE is noticed rather than shipped.
function(quillmere_mend_juce_vst3 target)
    set(header juce_audio_processors/format_types/juce_VST3Common.h)
    set(original ${JUCE_MODULES_DIR}/${header})
    set(mended_root ${CMAKE_CURRENT_BINARY_DIR}/juce_mended)
    set(copying "const auto mapping = map[busIndex];")

    file(READ ${original} text)
    string(FIND "${text}" "${copying}" first)
    string(FIND "${text}" "${copying}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${original}: \"${copying}\" is not there once: JUCE's VST3 wrapper has changed")
    endif()
    string(REPLACE "${copying}" "const auto& mapping = map[busIndex];" text "${text}")

    # Written only when it changes, so an unchanged JUCE rebuilds nothing.
    file(WRITE ${mended_root}/${header}.new "${text}")
    configure_file(${mended_root}/${header}.new ${mended_root}/${header} COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
    target_include_directories(${target} BEFORE PRIVATE ${mended_root})
endfunction()
