# Boundaries the build keeps: the engine and the stretcher are plain C++
# libraries that link no JUCE, and the web view layer links neither JUCE's code
# nor the plug-in. Checked once every target is defined; configuring fails.
function(_quillmere_collect_links target out)
    set(found)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${target} ${property})
        if(links)
            list(APPEND found ${links})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Fails when a root reaches a target whose name matches the pattern, directly
# or through another of our targets.
function(_quillmere_check_links pattern what)
    foreach(root ${ARGN})
        set(pending ${root})
        set(seen)
        while(pending)
            list(POP_FRONT pending target)
            if(target IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${target})
            _quillmere_collect_links(${target} links)
            foreach(link ${links})
                if(link MATCHES "${pattern}")
                    message(FATAL_ERROR "${root} must stay free of ${what}, but links ${link} (through ${target})")
                endif()
                if(TARGET ${link})
                    list(APPEND pending ${link})
                endif()
            endforeach()
        endwhile()
    endforeach()
endfunction()

function(quillmere_check_no_juce)
    _quillmere_check_links("[Jj][Uu][Cc][Ee]|^Quillmere$" "JUCE" ${ARGN})
endfunction()

# The web view layer compiles against JUCE's headers but links no JUCE code
# and nothing of the plug-in: each executable brings its own JUCE.
function(quillmere_check_no_plugin)
    _quillmere_check_links("^juce::juce_|^Quillmere|^quillmere_juce_gui$" "the plug-in and JUCE's code" ${ARGN})
endfunction()

# Fails when a source in the folder includes a header whose path starts with
# one of the given prefixes: the web view layer knows nothing of the plug-in,
# and the audition (with its tests) nothing of the processor or the editor.
function(quillmere_check_includes folder)
    file(GLOB_RECURSE sources ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${includes})
            foreach(forbidden ${ARGN})
                if(line MATCHES "\"${forbidden}")
                    message(FATAL_ERROR "${source} must not include ${forbidden} headers: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
