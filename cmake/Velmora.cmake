# Compiler and linker settings shared by every target of the tree.

add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0600 WINVER=0x0600 NOMINMAX
                        TIXML_USE_STL CURL_STATICLIB)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)

# Static runtime, Windows 6.0 as the minimum OS and subsystem version.
add_link_options(-static -static-libgcc -static-libstdc++
                 -Wl,--major-os-version,6 -Wl,--minor-os-version,0
                 -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
                 -Wl,--dynamicbase -Wl,--nxcompat)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
endif()

# velmora_version_resource(target "File description" "Original file name")
# Gives the target a VERSIONINFO resource built from cmake/version.rc.in.
set(VELMORA_VERSION_MAJOR 1)
set(VELMORA_VERSION_MINOR 0)
set(VELMORA_VERSION_PATCH 0)
set(VELMORA_VERSION_BUILD 1)
function(velmora_version_resource target description original_name)
    set(VELMORA_FILE_DESCRIPTION "${description}")
    set(VELMORA_ORIGINAL_NAME "${original_name}")
    get_target_property(_type ${target} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY")
        set(VELMORA_FILE_TYPE "VFT_DLL")
    else()
        set(VELMORA_FILE_TYPE "VFT_APP")
    endif()
    set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${_rc} @ONLY)
    target_sources(${target} PRIVATE ${_rc})
endfunction()

# velmora_deliverable(target) puts one of the four images into dist/<x86|x64>/. The x86
# images ship without symbols or debug sections; the x64 build keeps them for the tests.
function(velmora_deliverable target)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${VELMORA_DIST_DIR}
        LIBRARY_OUTPUT_DIRECTORY ${VELMORA_DIST_DIR}
        PREFIX "")
    if(VELMORA_DIST_NAME STREQUAL "x86")
        target_link_options(${target} PRIVATE -s)
    endif()
endfunction()

# velmora_manifest(target asInvoker|requireAdministrator) embeds the application manifest of
# a program: the execution level Windows starts it with (without one, Windows guesses from the
# file name, and a name with "update" or "uninstall" in it raises an elevation prompt), and the
# Windows versions it was made for.
function(velmora_manifest target level)
    set(VELMORA_EXECUTION_LEVEL ${level})
    set(_manifest ${CMAKE_BINARY_DIR}/manifests/${target}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/app.manifest.in ${_manifest} @ONLY)
    set(_rc ${CMAKE_BINARY_DIR}/manifests/${target}_manifest.rc)
    # Resource 1 of type 24: CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST.
    file(CONFIGURE OUTPUT ${_rc} CONTENT "1 24 \"${_manifest}\"\n")
    set_source_files_properties(${_rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${_manifest})
    target_sources(${target} PRIVATE ${_rc})
endfunction()
include(cmake/ResourcePack.cmake)
