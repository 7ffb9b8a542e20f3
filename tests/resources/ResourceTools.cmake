# Checks of the two resource generators, run as a script:
#  - the loop synthesiser writes the same bytes on every run;
#  - the table generator refuses folders whose files could not all be found
#    by name, and a page without its markup.

function(expect_same_dirs a b)
    file(GLOB _files RELATIVE ${a} ${a}/*)
    file(GLOB _other RELATIVE ${b} ${b}/*)
    if(NOT _files STREQUAL _other)
        message(FATAL_ERROR "loop runs differ in their files:\n${_files}\n${_other}")
    endif()
    foreach(f ${_files})
        file(SHA256 ${a}/${f} _ha)
        file(SHA256 ${b}/${f} _hb)
        if(NOT _ha STREQUAL _hb)
            message(FATAL_ERROR "${f} differs between two runs")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${LOOPS} ${WORK}/loops-a RESULT_VARIABLE _ra)
execute_process(COMMAND ${LOOPS} ${WORK}/loops-b RESULT_VARIABLE _rb)
if(NOT _ra EQUAL 0 OR NOT _rb EQUAL 0)
    message(FATAL_ERROR "the loop synthesiser failed")
endif()
expect_same_dirs(${WORK}/loops-a ${WORK}/loops-b)

# A second run into the same folder leaves no loop of the first behind.
file(WRITE ${WORK}/loops-a/stale-100-AAAAAAAA.wav "old")
execute_process(COMMAND ${LOOPS} ${WORK}/loops-a RESULT_VARIABLE _rc)
expect_same_dirs(${WORK}/loops-a ${WORK}/loops-b)

# name | files of a page folder; whether the generator must accept it is in _expect
set(_cases
    "good|plugin.html,assets/app-12345678.js,assets/.hidden"
    "no markup|assets/app-12345678.js"
    "same file name twice|plugin.html,assets/a.js,assets/sub/a.js"
    "same resource name|plugin.html,assets/a-b.js,assets/ab.js"
    "no resource name|plugin.html,assets/---")
set(_expect 0 1 1 1 1)

set(_i 0)
foreach(_case ${_cases})
    string(REPLACE "|" ";" _parts "${_case}")
    list(GET _parts 0 _name)
    list(GET _parts 1 _files)
    string(REPLACE "," ";" _files "${_files}")
    set(_dir ${WORK}/page-${_i})
    foreach(f ${_files})
        file(WRITE ${_dir}/${f} "content of ${f}")
    endforeach()
    execute_process(COMMAND ${TABLE} ${WORK}/table-${_i}.cpp ${_dir} ${WORK}/loops-a
                    RESULT_VARIABLE _r OUTPUT_QUIET ERROR_QUIET)
    list(GET _expect ${_i} _want)
    if(_want EQUAL 0 AND NOT _r EQUAL 0)
        message(FATAL_ERROR "${_name}: refused, should be accepted")
    elseif(NOT _want EQUAL 0 AND _r EQUAL 0)
        message(FATAL_ERROR "${_name}: accepted, should be refused")
    endif()
    math(EXPR _i "${_i} + 1")
endforeach()

# The accepted table holds the markup, the script and the ten loops, not the dot-file.
file(READ ${WORK}/table-0.cpp _table)
string(REGEX MATCHALL "\\.incbin \\\\\"" _incbins "${_table}")
list(LENGTH _incbins _count)
if(NOT _count EQUAL 12 OR _table MATCHES "hidden\"")
    message(FATAL_ERROR "expected 12 embedded files, found ${_count}")
endif()
