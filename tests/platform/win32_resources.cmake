# The windows build's platform tests carry the program's own resources (the property-sheet cases
# show its pages) beside the layer tests' dialogs, through one script.
if(WIN32 AND TARGET platform_tests)
    enable_language(RC)
    set(script ${CMAKE_CURRENT_LIST_DIR}/win32/win32_test_resources.rc)
    target_sources(platform_tests PRIVATE ${script})
    set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
        "${PROJECT_SOURCE_DIR}/resources/vorlan.rc;${PROJECT_SOURCE_DIR}/resources/settings_dialogs.rc;${PROJECT_SOURCE_DIR}/resources/capture_about.rc;${PROJECT_SOURCE_DIR}/resources/resource_ids.h;${CMAKE_CURRENT_LIST_DIR}/win32/win32_test_resources.h")
    target_include_directories(platform_tests PRIVATE ${PROJECT_SOURCE_DIR})
endif()
