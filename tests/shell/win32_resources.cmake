# The windows build's layer tests open a dialog from resources compiled into shell_tests, and
# check the path helpers against the platform's own shell path functions.
if(WIN32 AND TARGET shell_tests)
    enable_language(RC)
    target_sources(shell_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/win32_test_resources.rc)
    target_include_directories(shell_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(shell_tests PRIVATE shlwapi)
endif()
