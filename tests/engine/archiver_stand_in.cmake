# The stand-in archiver: its portable zip reader (linked into engine_tests in every build, so
# that the hostile-archive tests also run under the sanitizers) and, in the windows build, its
# DLL variants and the zip fixtures of the Wine tests.
if(NOT TARGET engine_tests)
    return()
endif()
set(stand_in_dir ${CMAKE_CURRENT_LIST_DIR}/files/archiver_stand_in)
add_library(vorlan_zip_reader STATIC ${stand_in_dir}/zip_reader.c)
set_target_properties(vorlan_zip_reader PROPERTIES C_STANDARD 99)
target_include_directories(vorlan_zip_reader PUBLIC ${stand_in_dir})
target_link_libraries(vorlan_zip_reader PUBLIC vorlan_options)
if(WIN32)
    target_link_libraries(vorlan_zip_reader PUBLIC -l:libz.a) # mingw-w64's static zlib
else()
    target_link_libraries(vorlan_zip_reader PUBLIC z)
endif()
target_link_libraries(engine_tests PRIVATE vorlan_zip_reader)

# The fixtures: a test image, its zip by cmake's own zip writer, the hostile ones by python.
set(fixtures ${CMAKE_BINARY_DIR}/archiver_fixtures)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(fixture_rom ${fixtures}/game.sfc)
add_custom_command(OUTPUT ${fixture_rom} ${fixtures}/game.zip ${fixtures}/hostile.zip
        ${fixtures}/in_folder.zip ${fixtures}/no_rom.zip ${fixtures}/two_roms.zip
        ${fixtures}/bad_crc.zip
    COMMAND ${Python3_EXECUTABLE} ${stand_in_dir}/make_hostile_zips.py ${fixtures}
    COMMAND ${CMAKE_COMMAND} -E chdir ${fixtures} ${CMAKE_COMMAND} -E tar cf game.zip
        --format=zip game.sfc
    DEPENDS ${stand_in_dir}/make_hostile_zips.py
    COMMENT "Writing the archive fixtures"
    VERBATIM)
add_custom_target(archiver_fixtures DEPENDS ${fixture_rom})
add_dependencies(engine_tests archiver_fixtures)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_ARCHIVER_FIXTURES="${VORLAN_HOST_ROOT}${fixtures}/")

if(NOT WIN32)
    return()
endif()
# Each variant: a DLL file name, the export the .def file names, and the switches.
set(stand_in_out ${CMAKE_BINARY_DIR}/archiver_stand_in)
function(vorlan_stand_in variant dll export)
    set(target stand_in_${variant})
    set(def ${stand_in_out}/${variant}.def)
    if(export)
        file(WRITE ${def} "EXPORTS\n    ${export} = Archiver@16\n")
    else()
        file(WRITE ${def} "EXPORTS\n")
    endif()
    add_library(${target} SHARED ${stand_in_dir}/stand_in_win32.c ${def})
    get_filename_component(stem ${dll} NAME_WE)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ".dll"
        C_STANDARD 99 RUNTIME_OUTPUT_DIRECTORY ${stand_in_out}/${variant}
        ARCHIVE_OUTPUT_DIRECTORY ${stand_in_out}/${variant}/lib)
    target_compile_definitions(${target} PRIVATE ${ARGN})
    target_link_libraries(${target} PRIVATE vorlan_zip_reader)
    target_link_options(${target} PRIVATE -static-libgcc)
    add_dependencies(engine_tests ${target})
endfunction()
vorlan_stand_in(seven_zip 7-zip32.dll SevenZip)
vorlan_stand_in(unzip UnZip32.dll UnZip)
vorlan_stand_in(no_export 7-zip32.dll "")
vorlan_stand_in(nothing 7-zip32.dll SevenZip STAND_IN_EXTRACTS_NOTHING)
vorlan_stand_in(planted 7-zip32.dll SevenZip STAND_IN_PLANTED)
vorlan_stand_in(leaves_tree 7-zip32.dll SevenZip STAND_IN_LEAVES_TREE)
vorlan_stand_in(record_seven_zip 7-zip32.dll SevenZip STAND_IN_RECORDING)
vorlan_stand_in(record_unzip UnZip32.dll UnZip STAND_IN_RECORDING)
vorlan_stand_in(record_unlha UnLha32.dll Unlha STAND_IN_RECORDING)
vorlan_stand_in(record_unrar UnRAR32.dll Unrar STAND_IN_RECORDING)
vorlan_stand_in(record_cab cab32.dll Cab STAND_IN_RECORDING)
vorlan_stand_in(record_ungca ungca32.dll UnGCA STAND_IN_RECORDING)
vorlan_stand_in(record_unarj unarj32.dll Unarj STAND_IN_RECORDING)
vorlan_stand_in(record_yz1 Yz1.dll Yz1 STAND_IN_RECORDING)
vorlan_stand_in(record_tar tar32.dll Tar STAND_IN_RECORDING)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_ARCHIVER_STAND_INS="${VORLAN_HOST_ROOT}${stand_in_out}/")
