# The fuzz build (preset fuzz, VORLAN_FUZZ=ON): every tests/fuzz/<name>_fuzz.cpp becomes the
# libFuzzer target <name>_fuzz, linked against the portable libraries (built with clang and
# -fsanitize=fuzzer-no-link,address by cmake/vorlan.cmake), and a ctest test that runs it for
# VORLAN_FUZZ_SECONDS. A target defines LLVMFuzzerTestOneInput; seed inputs may go in
# tests/fuzz/corpus/<name>_fuzz/. README.md says how to run one longer.
if(NOT VORLAN_FUZZ)
    return()
endif()

set(VORLAN_FUZZ_SECONDS 15 CACHE STRING "How long ctest runs each fuzz target, in seconds")

file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
list(SORT fuzz_sources)
foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE vorlan_host vorlan_console vorlan_archiver)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    # The corpus grows in the build folder from run to run; crash inputs land in artifacts/.
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
        -DSECONDS=${VORLAN_FUZZ_SECONDS} -DCORPUS=${CMAKE_BINARY_DIR}/fuzz/corpus/${name}
        -DSEEDS=${CMAKE_CURRENT_LIST_DIR}/corpus/${name}
        -DARTIFACTS=${CMAKE_BINARY_DIR}/fuzz/artifacts/${name}
        -P ${CMAKE_CURRENT_LIST_DIR}/scripts/run_fuzzer.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endforeach()
