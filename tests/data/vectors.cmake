# The processor vectors the CPU tests run (tests/data/vectors/README.md): each set is kept
# compressed in the tree and unpacked here at configure time, into <build>/vectors/<set>/, again
# only when its archive changed. The tests read them through VORLAN_VECTOR_DIR.
set(VORLAN_VECTOR_DIR ${CMAKE_BINARY_DIR}/vectors)
foreach(set cpu65816 spc700)
    set(archive ${CMAKE_CURRENT_LIST_DIR}/vectors/${set}/cases.tar.xz)
    set(folder ${VORLAN_VECTOR_DIR}/${set})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${archive})
    file(SHA256 ${archive} digest)
    set(stamp ${folder}/.unpacked)
    set(unpacked)
    if(EXISTS ${stamp})
        file(READ ${stamp} unpacked)
    endif()
    if(NOT unpacked STREQUAL digest)
        file(REMOVE_RECURSE ${folder})
        file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${folder})
        file(WRITE ${stamp} ${digest})
    endif()
endforeach()
# VORLAN_HOST_ROOT: under Wine the folder needs its drive.
target_compile_definitions(vorlan_test_support PUBLIC
    VORLAN_VECTOR_DIR="${VORLAN_HOST_ROOT}${VORLAN_VECTOR_DIR}")
