# run_headless(args...): runs ${HEADLESS} on ${ROM} with the arguments, quietly, and stops the
# script with the runner's output when it fails. Shared by the sound-check scripts.
function(run_headless)
    execute_process(COMMAND ${HEADLESS} ${ROM} ${ARGN} --quiet
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "vorlan-headless ${ARGN} failed (${result}):\n${output}")
    endif()
endfunction()
