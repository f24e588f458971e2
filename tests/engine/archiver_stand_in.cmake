# The engine's archive tests: our archiver's extraction as a row (every build, so that the
# archive road also runs under the sanitizers) over the zip fixtures of tests/archiver/, and in the
# windows build the stand-in archiver DLLs: UnZip32.dll itself, and our archiver behind each other
# row's export with the test-only variants.
if(NOT TARGET engine_tests)
    return()
endif()
target_link_libraries(engine_tests PRIVATE vorlan_archiver)
add_dependencies(engine_tests archiver_fixtures)
target_compile_definitions(engine_tests PRIVATE
    VORLAN_ARCHIVER_FIXTURES="${VORLAN_HOST_ROOT}${VORLAN_ARCHIVER_FIXTURE_DIR}/")
if(NOT WIN32)
    return()
endif()
set(stand_in_dir ${CMAKE_CURRENT_LIST_DIR}/files/archiver_stand_in)
set(stand_in_out ${CMAKE_BINARY_DIR}/archiver_stand_in)
# The program's own UnZip32.dll serves as the plain zip row.
add_custom_target(stand_in_unzip
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:unzip32>
        ${stand_in_out}/unzip/UnZip32.dll
    VERBATIM)
add_dependencies(stand_in_unzip unzip32)
add_dependencies(engine_tests stand_in_unzip)

# Each variant: a DLL file name, the export the .def file names, and the switches.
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
    target_link_libraries(${target} PRIVATE vorlan_archiver_win32)
    target_link_options(${target} PRIVATE -static-libgcc)
    add_dependencies(engine_tests ${target})
endfunction()
vorlan_stand_in(seven_zip 7-zip32.dll SevenZip)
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
