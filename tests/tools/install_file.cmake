# tools/install_file.sh, which puts the program and its DLLs into a run folder by rename
# (install_file_check.sh). A host script: the native build runs it once for all the builds.
if(NOT WIN32 AND NOT VORLAN_SANITIZE)
    add_test(NAME install_file
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_file_check.sh ${CMAKE_BINARY_DIR}/install-file)
endif()
