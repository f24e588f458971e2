# Helpers shared by every CMakeLists of the tree.

add_library(vorlan_options INTERFACE)
target_include_directories(vorlan_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vorlan_options INTERFACE -Wall -Wextra)
# VORLAN_HOST_ROOT (the windows build's toolchain sets it) makes the path absolute under Wine.
target_compile_definitions(vorlan_options INTERFACE
    VORLAN_SOURCE_DIR="${VORLAN_HOST_ROOT}${PROJECT_SOURCE_DIR}")
if(WIN32)
    target_compile_definitions(vorlan_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
        _WIN32_WINNT=0x0601)
    target_compile_options(vorlan_options INTERFACE -msse2 -mfpmath=sse)
    target_link_options(vorlan_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()
if(VORLAN_SANITIZE)
    # float-cast-overflow is not part of GCC's "undefined": a double that leaves the integer range
    # on conversion is undefined too.
    target_compile_options(vorlan_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
    target_link_options(vorlan_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(VORLAN_FUZZ)
    # Undefined behaviour ends a run as a crash does, a float that leaves the integer range on
    # conversion included.
    target_compile_options(vorlan_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
        -fno-sanitize-recover=undefined,float-cast-overflow)
    target_link_options(vorlan_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()

# Collects the .cpp files under the given top folders, leaving out *_win32 files.
function(vorlan_collect_sources out)
    set(result)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
        foreach(f ${found})
            if(NOT f MATCHES "_win32\\.cpp$")
                list(APPEND result ${f})
            endif()
        endforeach()
    endforeach()
    list(SORT result)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(vorlan_portable_library name)
    vorlan_collect_sources(srcs ${ARGN})
    if(NOT srcs)
        set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC vorlan_options)
endfunction()

# Windows-only sources (*_win32.cpp) of the given folders.
function(vorlan_win32_library name)
    set(srcs)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*_win32.cpp)
        list(APPEND srcs ${found})
    endforeach()
    if(NOT srcs)
        return()
    endif()
    list(SORT srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC vorlan_options)
endfunction()
