# Run as a test: cmake -DMODULE=<plug-in .so> -DEXPECTED=<name,name...> -P ExportedSymbols.cmake
# Fails unless the module exports exactly the expected entry points: a host
# loads many plug-ins into one process, and any further name of ours could
# bind to another plug-in's code of the same name.
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT expected)

execute_process(COMMAND nm -D --defined-only ${MODULE}
                OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm could not read ${MODULE}: ${problem}")
endif()

set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # "address type name"; the name is the last field.
    if(line MATCHES "([^ ]+)$")
        list(APPEND exported ${CMAKE_MATCH_1})
    endif()
endforeach()
list(SORT exported)

if(NOT exported STREQUAL expected)
    list(LENGTH exported count)
    string(REPLACE ";" "\n  " shown "${exported}")
    message(FATAL_ERROR "${MODULE} exports ${count} names, only ${expected} expected:\n  ${shown}")
endif()
message(STATUS "Only the entry points are exported: ${exported}")
