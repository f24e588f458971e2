# The apu tests read published CPU vectors as JSON through the header-only nlohmann library.
# The windows build's compiler does not search the host's include folder, and must not see the
# rest of it, so the library's own folder is linked into a folder of the build tree.
find_path(VORLAN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT VORLAN_JSON_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found (package nlohmann-json3-dev)")
endif()
set(json_dir ${CMAKE_BINARY_DIR}/third_party/json)
file(MAKE_DIRECTORY ${json_dir})
file(CREATE_LINK ${VORLAN_JSON_INCLUDE}/nlohmann ${json_dir}/nlohmann SYMBOLIC)
if(TARGET apu_tests)
    target_include_directories(apu_tests SYSTEM PRIVATE ${json_dir})
endif()
