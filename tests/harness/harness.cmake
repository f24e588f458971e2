# Self-check of the test harness: a test executable that fails and one that crashes must both
# be reported as failures by ctest, under Wine too, where a crashed program's exit code is not
# to be trusted. The probes run in a ctest run of their own (harness-check/), registered the way
# vorlan_add_gtest registers every test, and harness_reports_failures expects them to fail.

add_executable(harness_probe ${CMAKE_CURRENT_LIST_DIR}/harness_probe.cpp)
target_link_libraries(harness_probe PRIVATE vorlan_test_support GTest::gtest)
set(probe_runs
    "passes|$<TARGET_FILE:harness_probe>|HarnessProbe.Passes"
    "fails|$<TARGET_FILE:harness_probe>|HarnessProbe.FailsOnPurpose"
    "crashes|$<TARGET_FILE:harness_probe>|HarnessProbe.CrashesOnPurpose"
    "aborts|$<TARGET_FILE:harness_probe>|HarnessProbe.AbortsOnPurpose")
if(WIN32)
    add_executable(harness_probe_unguarded ${CMAKE_CURRENT_LIST_DIR}/harness_probe.cpp
        ${CMAKE_CURRENT_LIST_DIR}/unguarded_main.cpp)
    target_link_libraries(harness_probe_unguarded PRIVATE vorlan_options GTest::gtest)
    list(APPEND probe_runs
        "crashes_unguarded|$<TARGET_FILE:harness_probe_unguarded>|HarnessProbe.CrashesOnPurpose")
endif()

set(check_dir ${CMAKE_BINARY_DIR}/harness-check)
set(testfile "# The harness self-check's own ctest run; written by tests/harness/harness.cmake.\n")
foreach(run ${probe_runs})
    string(REPLACE "|" ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 exe)
    list(GET run 2 filter)
    string(APPEND testfile "add_test(${name} ${CMAKE_CROSSCOMPILING_EMULATOR} \"${exe}\" "
        "--gtest_filter=${filter})\n"
        "set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "
        "\"${VORLAN_TEST_FAIL_REGEX}\" TIMEOUT 60)\n")
endforeach()
file(GENERATE OUTPUT ${check_dir}/CTestTestfile.cmake CONTENT "${testfile}")

add_test(NAME harness_reports_failures
    COMMAND ${CMAKE_COMMAND} -DCHECK_DIR=${check_dir} -DWINDOWS=${WIN32}
        "-DFAIL_REGEX=${VORLAN_TEST_FAIL_REGEX}" -P ${CMAKE_CURRENT_LIST_DIR}/scripts/check_harness.cmake)
