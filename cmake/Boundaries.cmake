# Boundaries the build keeps: the engine and the stretcher are plain C++
# libraries that link no JUCE, and the web view layer links neither JUCE's code
# nor the plug-in. The links are checked once every target is defined
# (configuring fails), the includes also in each build.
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

# Fails when a source under <root>/<folder> includes a header whose path has
# one of the given prefixes at the start of any of its parts: the web view
# layer knows nothing of the plug-in, and the audition (with its tests)
# nothing of the processor or the editor. Quoted and angled includes count,
# each by its path as written and, when quoted, as resolved from the
# source's own folder ("../processor/X.h" is the folder's sibling).
function(quillmere_scan_includes root folder)
    file(GLOB_RECURSE sources ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    foreach(source ${sources})
        get_filename_component(source_dir ${source} DIRECTORY)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
        foreach(line ${includes})
            string(REGEX MATCH "include[ \t]*([\"<])([^\">]+)" found "${line}")
            set(written ${CMAKE_MATCH_2})
            set(paths ${written})
            if(CMAKE_MATCH_1 STREQUAL "\"")
                cmake_path(SET resolved NORMALIZE "${source_dir}/${written}")
                cmake_path(RELATIVE_PATH resolved BASE_DIRECTORY ${root})
                list(APPEND paths ${resolved})
            endif()
            foreach(path ${paths})
                foreach(forbidden ${ARGN})
                    string(FIND "/${path}" "/${forbidden}" at)
                    if(NOT at EQUAL -1)
                        message(FATAL_ERROR "${source} must not include ${forbidden} headers: ${line}")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# Checks a folder's includes now and again in every build in which one of
# its sources changed (a build step with the sources as its inputs; a new
# source is found when the build looks for sources again).
function(quillmere_check_includes folder)
    quillmere_scan_includes(${PROJECT_SOURCE_DIR} ${folder} ${ARGN})

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    string(MAKE_C_IDENTIFIER ${folder} name)
    set(stamp ${CMAKE_BINARY_DIR}/boundaries/${name}.checked)
    string(REPLACE ";" "|" forbidden "${ARGN}")
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder} -DFORBIDDEN=${forbidden} -DSTAMP=${stamp}
                -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS ${sources} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMENT "Checking what ${folder} includes"
        VERBATIM)
    add_custom_target(quillmere_includes_${name} ALL DEPENDS ${stamp})
endfunction()

# As a build step: cmake -DROOT=... -DFOLDER=... -DFORBIDDEN=a|b -DSTAMP=... -P Boundaries.cmake
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED FOLDER)
    string(REPLACE "|" ";" forbidden "${FORBIDDEN}")
    quillmere_scan_includes(${ROOT} ${FOLDER} ${forbidden})
    if(DEFINED STAMP)
        file(TOUCH ${STAMP})
    endif()
endif()
