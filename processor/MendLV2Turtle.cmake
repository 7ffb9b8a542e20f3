# Run after JUCE's Turtle writer: cmake -DBUNDLE=<QUILLMERE.lv2 folder> -P MendLV2Turtle.cmake
#
# JUCE 7.0.5 writes a few statements that the LV2 schemas refuse; each is
# mended here, and a statement that is no longer found fails the build, so a
# changed writer is noticed rather than shipped.
#   - the class is only lv2:Plugin: the VST3's category, distortion, is added
#     as its LV2 class, by which hosts sort their lists;
#   - the maintainer and release belong to a doap:Project: they move to the
#     plug-in's project (lv2:project), where hosts look for the author too;
#   - an unset homepage and mail address are written as <>, the file itself;
#   - ui:noUserResize is listed as extension data and opts:interface as a
#     feature;
#   - the options feature is required, though the plug-in takes an instance
#     without it (lv2/LV2HostFeatures.h);
#   - one preset per program is listed: ours is a single nameless program that
#     restores nothing, and its property is undefined.
# And the parameters become control ports (see lv2/LV2ParameterPorts.h): hosts
# show, save and automate ports, and follow the plug-in's own changes only
# there. JUCE's patch properties go; each float parameter's name, default and
# range make a port after JUCE's last one, in parameter order.

function(mend file pattern replacement)
    file(READ "${BUNDLE}/${file}" text)
    string(REGEX MATCH "${pattern}" found "${text}")
    if(found STREQUAL "")
        message(FATAL_ERROR "${file}: nothing matches \"${pattern}\": JUCE's Turtle writer has changed")
    endif()
    string(REGEX REPLACE "${pattern}" "${replacement}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

mend(dsp.ttl "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:DistortionPlugin ;\n")
mend(dsp.ttl "\t\tfoaf:homepage <> ;\n" "")
mend(dsp.ttl "\t\tfoaf:mbox <> ;\n" "")
mend(ui.ttl "\t\tui:noUserResize ,\n" "")
mend(dsp.ttl "\t\turid:map ,\n\t\topts:options ,\n" "\t\turid:map ,\n")
mend(dsp.ttl "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ;\n" "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\topts:options ;\n")
mend(ui.ttl "\t\topts:interface ,\n(\t\topts:options ;)" "\\1")
mend(manifest.ttl "\n<[^>\n]+:preset[0-9]+>\n(\t[^\n]*\n)+" "")

# The project takes the plug-in's name, maintainer and release.
set(project_statements "\tdoap:maintainer \\[\n[^]]*\\] ;\n\tdoap:release \\[\n[^]]*\\] ;\n")
file(READ "${BUNDLE}/dsp.ttl" text)
string(REGEX MATCH "\tdoap:name \"[^\"\n]*\" ;\n" name "${text}")
string(REGEX MATCH "${project_statements}" statements "${text}")
if(name STREQUAL "" OR statements STREQUAL "")
    message(FATAL_ERROR "dsp.ttl: no name, maintainer and release: JUCE's Turtle writer has changed")
endif()
string(REGEX REPLACE " ;\n$" " .\n" statements "${statements}")
file(APPEND "${BUNDLE}/dsp.ttl" "\nplug:project\n\ta doap:Project ;\n${name}${statements}")
mend(dsp.ttl "${project_statements}" "\tlv2:project plug:project ;\n")

# The parameters as control ports, from index 9 on: JUCE's last port, the
# enabled port, must be 8 (LV2ParameterPorts::firstControlPort).
file(READ "${BUNDLE}/dsp.ttl" text)
set(parameter_block "plug:([A-Za-z_][A-Za-z0-9_]*)\n\ta lv2:Parameter ;\n\trdfs:label \"([^\"\n]*)\" ;\n\trdfs:range atom:Float ;\n\tlv2:default ([^ ;\n]+) ;\n\tlv2:minimum ([^ ;\n]+) ;\n\tlv2:maximum ([^ ;\n]+) \\.\n\n")
# Each block is cut out in turn: a CMake list would split the Turtle at its
# semicolons.
set(ports "")
set(index 9)
string(REGEX MATCH "${parameter_block}" found "${text}")
while(NOT found STREQUAL "")
    string(APPEND ports "\t] , [\n"
        "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
        "\t\tlv2:index ${index} ;\n"
        "\t\tlv2:symbol \"${CMAKE_MATCH_1}\" ;\n"
        "\t\tlv2:name \"${CMAKE_MATCH_2}\" ;\n"
        "\t\tlv2:default ${CMAKE_MATCH_3} ;\n"
        "\t\tlv2:minimum ${CMAKE_MATCH_4} ;\n"
        "\t\tlv2:maximum ${CMAKE_MATCH_5} ;\n")
    math(EXPR index "${index} + 1")
    string(FIND "${text}" "${found}" at)
    string(LENGTH "${found}" length)
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" ${after} -1 rest)
    set(text "${before}${rest}")
    string(REGEX MATCH "${parameter_block}" found "${text}")
endwhile()
if(NOT index EQUAL 42)
    math(EXPR count "${index} - 9")
    message(FATAL_ERROR "dsp.ttl: ${count} float parameters instead of 33: JUCE's Turtle writer has changed")
endif()
file(WRITE "${BUNDLE}/dsp.ttl" "${text}")
# "bypass" is the host's enabled port, which JUCE's wrapper reads.
mend(dsp.ttl "plug:bypass\n\ta lv2:Parameter ;\n[^]]*\\][^]]*\\] \\.\n\n" "")
mend(dsp.ttl "\tpatch:writable\n(\t\tplug:[A-Za-z0-9_]+ ,\n)*\t\tplug:[A-Za-z0-9_]+ ;\n" "")
mend(dsp.ttl "\tpatch:readable\n(\t\tplug:[A-Za-z0-9_]+ ,\n)*\t\tplug:[A-Za-z0-9_]+ ;\n" "")
mend(dsp.ttl "(\t\tlv2:index 8 ;\n\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n)(\t\\] ;\n\topts:supportedOption)"
     "\\1${ports}\\2")
