# Runs the harness probes (see harness.cmake) through ctest and checks each verdict and why it
# was reached. Usage: cmake -DCHECK_DIR=dir -DWINDOWS=0|1 -DFAIL_REGEX=text -P check_harness.cmake

set(junit ${CHECK_DIR}/junit.xml)
file(REMOVE ${junit})
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${CHECK_DIR} --output-junit ${junit}
    RESULT_VARIABLE ctest_result OUTPUT_VARIABLE ctest_output ERROR_VARIABLE ctest_output)
if(NOT EXISTS ${junit})
    message(FATAL_ERROR "the probes' ctest run wrote no report:\n${ctest_output}")
endif()
file(READ ${junit} report)

set(problems "")
# Checks the verdict of one probe, that its output contains `needle` and, when given, that it
# lacks the third argument (regexes).
function(expect name status needle)
    if(NOT report MATCHES "<testcase name=\"${name}\"[^>]* status=\"([a-z]+)\">(.*)")
        string(APPEND problems "  ${name}: not in the report\n")
        set(problems "${problems}" PARENT_SCOPE)
        return()
    endif()
    set(got ${CMAKE_MATCH_1})
    string(FIND "${CMAKE_MATCH_2}" "</testcase>" end)
    string(SUBSTRING "${CMAKE_MATCH_2}" 0 ${end} body)
    if(NOT got STREQUAL status)
        string(APPEND problems "  ${name}: ctest says '${got}', expected '${status}'\n${body}\n")
    elseif(NOT body MATCHES "${needle}")
        string(APPEND problems "  ${name}: output lacks '${needle}'\n${body}\n")
    elseif(ARGC GREATER 3 AND body MATCHES "${ARGV3}")
        string(APPEND problems "  ${name}: output has '${ARGV3}'\n${body}\n")
    endif()
    set(problems "${problems}" PARENT_SCOPE)
endfunction()

# A probe that fails by crashing or aborting must end inside its test: a probe that carries on
# and fails through its ADD_FAILURE shows that nothing crashed.
set(carried_on "still running|\\[  FAILED  \\]")
# A passing probe shows that the failures below come from the probes, not from a broken runner.
expect(passes run "\\[  PASSED  \\] 1 test")
expect(fails fail "\\[  FAILED  \\] HarnessProbe.FailsOnPurpose")
if(WINDOWS)
    # The crash guard ends the process itself and says so.
    expect(crashes fail "crash: exception 0xc0000005" "${carried_on}")
    expect(aborts fail "crash: abort" "${carried_on}")
    # Without the guard the output check is what fails the test.
    expect(crashes_unguarded fail "${FAIL_REGEX}" "${carried_on}")
else()
    expect(crashes fail "RUN      \\] HarnessProbe.CrashesOnPurpose" "${carried_on}")
    expect(aborts fail "RUN      \\] HarnessProbe.AbortsOnPurpose" "${carried_on}")
endif()

if(problems)
    message(FATAL_ERROR "the harness misreports its probes:\n${problems}")
endif()
message(STATUS "harness reports the failing and the crashing probe as failures")
