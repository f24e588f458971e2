# Fuzz target of the settings file's value texts (fuzz build only); ctest gives it a short run.
if(VORLAN_FUZZ)
    add_executable(settings_text_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/settings_text_fuzz.cpp)
    target_link_libraries(settings_text_fuzz PRIVATE vorlan_host)
    target_link_options(settings_text_fuzz PRIVATE -fsanitize=fuzzer)
    add_test(NAME settings_text_fuzz COMMAND settings_text_fuzz -runs=200000 -max_len=256)
endif()
