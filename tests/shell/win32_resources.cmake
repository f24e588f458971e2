# The windows build's shell tests carry the program's own resources (resources/vorlan.rc, the
# string table and the dialogs, included by win32_test_resources.rc), and check the path
# helpers against the platform's own shell path functions.
if(WIN32 AND TARGET shell_tests)
    enable_language(RC)
    set(script ${CMAKE_CURRENT_LIST_DIR}/win32_test_resources.rc)
    target_sources(shell_tests PRIVATE ${script})
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
        "${PROJECT_SOURCE_DIR}/resources/vorlan.rc;${PROJECT_SOURCE_DIR}/resources/settings_dialogs.rc;${PROJECT_SOURCE_DIR}/resources/capture_about.rc;${PROJECT_SOURCE_DIR}/resources/resource_ids.h")
    target_include_directories(shell_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(shell_tests PRIVATE shlwapi)
endif()
