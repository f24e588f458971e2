# The core tests that run a built test ROM (tests/roms/) find it through VORLAN_TEST_ROMS_DIR;
# without cc65 there are no ROMs, the definition is missing and those tests skip.
if(TARGET core_tests AND TARGET rom_replay)
    # The state replay and continuation tests and the frame loop's halted-wait comparison run
    # these.
    foreach(rom replay bench_mode7_fog gsu_irq irq_edges dma_timing nmi_flags demo dma_phase
            hdma_registers irq nmi gsu_plot4 sa1_bench)
        add_dependencies(core_tests rom_${rom})
    endforeach()
    target_compile_definitions(core_tests PRIVATE
        VORLAN_TEST_ROMS_DIR="${VORLAN_HOST_ROOT}${VORLAN_ROM_OUTPUT_DIR}")
endif()
