# The extension-tool-style client of the engine: a C DLL with its own stdcall tables and an
# assembly helper that measures the stack across each call. engine_tests loads it (windows).
if(NOT WIN32 OR NOT TARGET engine_tests)
    return()
endif()
enable_language(ASM)
add_library(vorlan_engine_client SHARED
    ${CMAKE_CURRENT_LIST_DIR}/client/engine_client.c
    ${CMAKE_CURRENT_LIST_DIR}/client/stack_probe.S)
set_target_properties(vorlan_engine_client PROPERTIES PREFIX "" C_STANDARD 99)
target_compile_options(vorlan_engine_client PRIVATE -Wall -Wextra)
target_link_options(vorlan_engine_client PRIVATE -static-libgcc)
add_dependencies(engine_tests vorlan_engine_client)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_ENGINE_CLIENT_DLL="${VORLAN_HOST_ROOT}$<TARGET_FILE:vorlan_engine_client>")
