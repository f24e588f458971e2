# The load road through the engine's C client (windows): its cases in the client DLL, a test
# image with save RAM, and the zip of smoke.sfc made at build time.
if(NOT WIN32 OR NOT TARGET vorlan_engine_client OR NOT TARGET rom_smoke)
    return()
endif()
target_sources(vorlan_engine_client PRIVATE ${CMAKE_CURRENT_LIST_DIR}/client/load_client.c)
# smoke.s with 8 KB of save RAM, for SaveSram.
vorlan_add_rom(NAME smoke_sram SOURCES ../roms/smoke.s MAP lorom SRAM_CODE 3
    EXPECT ../roms/smoke.expect)
set(load_road ${CMAKE_BINARY_DIR}/load_road)
add_custom_command(OUTPUT ${load_road}/smoke.zip
    COMMAND ${CMAKE_COMMAND} -E make_directory ${load_road}
    COMMAND ${CMAKE_COMMAND} -E copy ${VORLAN_ROM_OUTPUT_DIR}/smoke.sfc ${load_road}/smoke.sfc
    COMMAND ${CMAKE_COMMAND} -E chdir ${load_road} ${CMAKE_COMMAND} -E tar cf smoke.zip
        --format=zip smoke.sfc
    DEPENDS ${VORLAN_ROM_OUTPUT_DIR}/smoke.sfc rom_smoke
    COMMENT "Zipping smoke.sfc for the load road"
    VERBATIM)
add_custom_target(load_road_fixtures DEPENDS ${load_road}/smoke.zip)
add_dependencies(load_road_fixtures rom_smoke_sram)
add_dependencies(engine_tests load_road_fixtures)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_LOAD_ROAD_FILES="${VORLAN_HOST_ROOT}${load_road}/"
    VORLAN_LOAD_ROAD_ROMS="${VORLAN_HOST_ROOT}${VORLAN_ROM_OUTPUT_DIR}/"
    VORLAN_SMOKE_EXPECT="${VORLAN_HOST_ROOT}${VORLAN_ROMS_DIR}/smoke.expect")
