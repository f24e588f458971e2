# The vector tests read their cases with the header-only JSON library. The native compilers find
# it in the system headers; the cross compiler does not search them (and must not: the rest of
# them belong to the host), so the windows build gives every test executable a copy of that one
# folder.
if(NOT WIN32)
    return()
endif()
find_path(VORLAN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
    NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORLAN_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(json_copy ${CMAKE_BINARY_DIR}/third_party_include)
file(COPY ${VORLAN_JSON_INCLUDE}/nlohmann DESTINATION ${json_copy})
foreach(area core ppu apu engine output shell coprocessors)
    if(TARGET ${area}_tests)
        target_include_directories(${area}_tests SYSTEM PRIVATE ${json_copy})
    endif()
endforeach()
