# tb_layer(name [DEPS lib ...] [WIN32_LIBS lib ...] [ALSO_INCLUDES folder ...]
#          [SUBFOLDERS folder ...]):
# a static library from every .cpp in the calling folder and in the SUBFOLDERS
# named (parts of the layer kept together in a folder of their own). Files
# named *_win.cpp are Win32 and build only in the Windows tree; everything else
# is portable and builds in every tree.
#
# The layers read strictly bottom-up: a layer's sources may include headers of
# its own folder and of the layers it is built on (DEPS, and theirs in turn),
# nothing else. ALSO_INCLUDES names further folders that are not layers (the
# resource ids in res/). Configuring fails, naming the file and the include,
# when a source reaches above or beside its layer.
function(tb_layer name)
    cmake_parse_arguments(L "" "" "DEPS;WIN32_LIBS;ALSO_INCLUDES;SUBFOLDERS" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(reach ${folder} ${L_ALSO_INCLUDES})
    foreach(dep IN LISTS L_DEPS)
        get_property(below GLOBAL PROPERTY TB_LAYER_REACH_${dep})
        list(APPEND reach ${below})
    endforeach()
    list(REMOVE_DUPLICATES reach)
    set_property(GLOBAL PROPERTY TB_LAYER_REACH_${name} ${reach})
    tb_check_layer_includes(${folder} "${reach}")

    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(sub IN LISTS L_SUBFOLDERS)
        list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${globs})
    if(NOT WIN32)
        list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
    endif()
    if(NOT sources)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${L_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
    if(WIN32 AND L_WIN32_LIBS)
        target_link_libraries(${name} PUBLIC ${L_WIN32_LIBS})
    endif()
endfunction()

# Every "folder/..." include of the calling folder's sources and headers
# (subfolders too) must name a folder in `reach`.
function(tb_check_layer_includes folder reach)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(f IN LISTS files)
        file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z0-9_]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z0-9_]+)/.*" "\\1" top "${line}")
            if(NOT top IN_LIST reach)
                file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
                list(JOIN reach "/, " allowed)
                message(FATAL_ERROR "${rel} includes \"${top}/\", which is above or beside "
                                    "its layer: ${folder}/ may include only ${allowed}/")
            endif()
        endforeach()
    endforeach()
endfunction()
