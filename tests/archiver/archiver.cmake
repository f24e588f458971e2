# Our archiver's tests: the zip fixtures (a test image, its zip by cmake's own zip writer, the
# hostile and large ones by python), shared with the engine's archive tests under Wine through
# VORLAN_ARCHIVER_FIXTURES and the target archiver_fixtures.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VORLAN_ARCHIVER_FIXTURE_DIR ${CMAKE_BINARY_DIR}/archiver_fixtures)
set(fixtures ${VORLAN_ARCHIVER_FIXTURE_DIR})
add_custom_command(OUTPUT ${fixtures}/game.sfc ${fixtures}/game.zip ${fixtures}/hostile.zip
        ${fixtures}/in_folder.zip ${fixtures}/no_rom.zip ${fixtures}/two_roms.zip
        ${fixtures}/bad_crc.zip ${fixtures}/at_limit.zip ${fixtures}/too_large.zip
        ${fixtures}/bomb_100.zip ${fixtures}/bomb_200.zip ${fixtures}/bomb_65535.zip
        ${fixtures}/overlap.zip ${fixtures}/thousand.zip ${fixtures}/claims_small.zip
        ${fixtures}/claims_large.zip ${fixtures}/listing_order.zip ${fixtures}/encrypted_readme.zip
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_hostile_zips.py ${fixtures}
    COMMAND ${CMAKE_COMMAND} -E chdir ${fixtures} ${CMAKE_COMMAND} -E tar cf game.zip
        --format=zip game.sfc
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_hostile_zips.py
    COMMENT "Writing the archive fixtures"
    VERBATIM)
add_custom_target(archiver_fixtures DEPENDS ${fixtures}/game.sfc)
if(TARGET archiver_tests)
    target_link_libraries(archiver_tests PRIVATE vorlan_archiver)
    add_dependencies(archiver_tests archiver_fixtures)
    target_compile_definitions(archiver_tests PRIVATE
        VORLAN_ARCHIVER_FIXTURES="${VORLAN_HOST_ROOT}${fixtures}/")
endif()
