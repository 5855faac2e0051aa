# Files embedded in a program as Win32 resources (compiled by windres).
#
# velmora_resource_pack(<target> <folder> <id> [TYPE <type>])
#   Packs every file under <folder> with tools/make-pak.py at build time and embeds the pack
#   as resource <type> <id> of <target>; <type> is PAK unless given. The pack is rebuilt when
#   a file under <folder> changes, is added or is removed.
#
# velmora_embed_resource(<target> <file> <type> <id>)
#   Embeds <file> unchanged as resource <type> <id> of <target> (for example the script as
#   LUA 130, the file manifest as PAK 131).
#
# Resource types are names (FindResourceW(module, MAKEINTRESOURCEW(id), L"PAK")); ids are
# numbers.

find_program(VELMORA_PYTHON NAMES python3 REQUIRED)
set(VELMORA_MAKE_PAK ${CMAKE_CURRENT_LIST_DIR}/../tools/make-pak.py)
get_filename_component(VELMORA_MAKE_PAK ${VELMORA_MAKE_PAK} ABSOLUTE)

# Writes the .rc file that names `file` as resource `type`/`id` and adds it to the target.
function(_velmora_add_resource_file target file type id)
    if(NOT id MATCHES "^[0-9]+$" OR NOT type MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "resource ${type} ${id}: the type must be a name and the id a number")
    endif()
    if(file MATCHES "\"")
        message(FATAL_ERROR "resource file name with a quote: ${file}")
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_${type}_${id}.rc)
    file(GENERATE OUTPUT ${rc} CONTENT "${id} ${type} \"${file}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${file})
    target_sources(${target} PRIVATE ${rc})
endfunction()

function(velmora_resource_pack target folder id)
    cmake_parse_arguments(P "" "TYPE" "" ${ARGN})
    if(NOT P_TYPE)
        set(P_TYPE PAK)
    endif()
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${folder})
        message(FATAL_ERROR "velmora_resource_pack: ${folder} is not a folder")
    endif()
    file(GLOB_RECURSE packed_files CONFIGURE_DEPENDS ${folder}/*)
    set(pack ${CMAKE_CURRENT_BINARY_DIR}/${target}_${P_TYPE}_${id}.pak)
    # The listing changes (and so repacks) when a file is added or removed.
    string(REPLACE ";" "\n" listing "${packed_files}")
    file(GENERATE OUTPUT ${pack}.files CONTENT "${listing}\n")
    add_custom_command(OUTPUT ${pack}
        COMMAND ${VELMORA_PYTHON} ${VELMORA_MAKE_PAK} ${folder} ${pack}
        DEPENDS ${VELMORA_MAKE_PAK} ${packed_files} ${pack}.files
        COMMENT "Packing ${folder} as resource ${P_TYPE} ${id}"
        VERBATIM)
    target_sources(${target} PRIVATE ${pack})
    _velmora_add_resource_file(${target} ${pack} ${P_TYPE} ${id})
endfunction()

function(velmora_embed_resource target file type id)
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    _velmora_add_resource_file(${target} ${file} ${type} ${id})
endfunction()
