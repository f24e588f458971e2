# Runs one fuzz target for SECONDS over its corpus (and its seeds, when there are any); fails
# when libFuzzer finds a crash, a leak, a timeout or runs out of memory.
# Usage: cmake -DFUZZER=exe -DSECONDS=n -DCORPUS=dir -DSEEDS=dir -DARTIFACTS=dir -P run_fuzzer.cmake
file(MAKE_DIRECTORY ${CORPUS} ${ARTIFACTS})
set(corpora ${CORPUS}) # new inputs go to the first directory only
if(IS_DIRECTORY ${SEEDS})
    list(APPEND corpora ${SEEDS})
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix=${ARTIFACTS}/ ${corpora}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input that did it is in ${ARTIFACTS}/")
endif()
