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
