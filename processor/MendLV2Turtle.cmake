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
#   - port properties are written on the "bypass" parameter, which is no port;
#   - ui:noUserResize is listed as extension data and opts:interface as a
#     feature;
#   - one preset per program is listed: ours is a single nameless program that
#     restores nothing, and its property is undefined.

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
mend(dsp.ttl "\tlv2:portProperty lv2:enumeration[^;\n]*;\n" "")
mend(ui.ttl "\t\tui:noUserResize ,\n" "")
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
