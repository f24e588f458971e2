# The C client of the engine's state slots and SPC dumps: a DLL that engine_tests loads
# (windows) to drive them as an extension tool would.
if(NOT WIN32 OR NOT TARGET engine_tests)
    return()
endif()
add_library(vorlan_state_client SHARED ${CMAKE_CURRENT_LIST_DIR}/client/state_client.c)
set_target_properties(vorlan_state_client PROPERTIES PREFIX "" C_STANDARD 99)
target_compile_options(vorlan_state_client PRIVATE -Wall -Wextra)
target_link_options(vorlan_state_client PRIVATE -static-libgcc)
add_dependencies(engine_tests vorlan_state_client)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_STATE_CLIENT_DLL="${VORLAN_HOST_ROOT}$<TARGET_FILE:vorlan_state_client>")
