# The wire protocol between the plug-in and its web view helper, and the
# random tokens both sides name things with, plain C++:
# the helper, the plug-in and the wire tests link it. Included from the top
# level with the other plain libraries, so it builds without JUCE too.
add_library(quillmere_wire STATIC
    ${CMAKE_CURRENT_LIST_DIR}/WireProtocol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SocketIo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RandomToken.cpp)
target_include_directories(quillmere_wire PUBLIC ${PROJECT_SOURCE_DIR})
quillmere_warnings(quillmere_wire)
