# The fuzz build (preset fuzz, VORLAN_FUZZ=ON): every tests/fuzz/<name>_fuzz.cpp becomes the
# libFuzzer target <name>_fuzz, linked against the portable libraries (built with clang and
# -fsanitize=fuzzer-no-link,address by cmake/vorlan.cmake). A target defines
# LLVMFuzzerTestOneInput; seed inputs may go in tests/fuzz/corpus/<name>_fuzz/. test.sh runs
# each target for a short while; see README.md to run one longer.
if(NOT VORLAN_FUZZ)
    return()
endif()

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
list(SORT fuzz_sources)
set(fuzz_targets)
foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE vorlan_host vorlan_console)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(APPEND fuzz_targets ${name})
endforeach()
# test.sh reads this list to know which targets to run.
list(JOIN fuzz_targets "\n" fuzz_list)
file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${fuzz_list}")
