# Imported targets for the cross-built third-party libraries under VELMORA_DEPS.

function(velmora_import name lib)
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        IMPORTED_LOCATION ${VELMORA_DEPS}/lib/${lib}
        INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_DEPS}/include)
endfunction()

velmora_import(dep_tinyxml libtinyxml.a)
velmora_import(dep_jsoncpp libjsoncpp.a)
velmora_import(dep_lua     liblua54.a)
set_property(TARGET dep_lua APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_DEPS}/include/lua)
velmora_import(dep_curl    libcurl.a)
set_property(TARGET dep_curl PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 secur32 bcrypt advapi32 normaliz)
set_property(TARGET dep_curl PROPERTY INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB)

if(VELMORA_TESTS)
    velmora_import(dep_gtest libgtest.a)
    velmora_import(dep_gtest_main libgtest_main.a)
    velmora_import(dep_gmock libgmock.a)
    set_property(TARGET dep_gtest_main PROPERTY INTERFACE_LINK_LIBRARIES dep_gtest)
    set_property(TARGET dep_gmock PROPERTY INTERFACE_LINK_LIBRARIES dep_gtest)
    # libarchive's RAR readers, behind the stand-in of the RAR library.
    velmora_import(dep_archive libarchive_static.a)
    set_property(TARGET dep_archive PROPERTY INTERFACE_LINK_LIBRARIES advapi32 bcrypt)
    set_property(TARGET dep_archive PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBARCHIVE_STATIC)
endif()
