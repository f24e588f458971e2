# The SPC700 vector test reads its cases with the header-only JSON library. The native
# compilers find it in the system headers; the cross compiler does not search them (and must
# not: the rest of them belong to the host), so the windows build gets a copy of that folder,
# the same one the CPU vector test uses.
if(WIN32 AND TARGET apu_tests)
    find_path(VORLAN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
        NO_CMAKE_FIND_ROOT_PATH)
    if(NOT VORLAN_JSON_INCLUDE)
        message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
    endif()
    set(json_copy ${CMAKE_BINARY_DIR}/third_party_include)
    file(COPY ${VORLAN_JSON_INCLUDE}/nlohmann DESTINATION ${json_copy})
    target_include_directories(apu_tests SYSTEM PRIVATE ${json_copy})
endif()
