# tb_delay_import(lib): a library target `delay_<lib>` to link in place of the
# system import library `lib` (wininet, version, ...). The program then loads
# that DLL at the first call into it, after its first line has restricted the
# DLL search to the system folder, instead of having the loader look for it in
# the program's own folder at start-up. Only for DLLs that are not known DLLs
# (those always come from the system folder) and that export functions only:
# data cannot be imported late.
#
# The delay-import library is made at configure time from the exports the
# toolchain's import library lists; the toolchain's run-time supplies the
# loader helper (__delayLoadHelper2) that every late import goes through.
function(tb_delay_import lib)
    find_library(TB_IMPORT_LIB_${lib} NAMES ${lib} REQUIRED)
    set(import ${TB_IMPORT_LIB_${lib}})
    execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${import}
                    OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_NM} ${import}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL " I __imp_[^\n]+" imports "${symbols}")
    set(def "LIBRARY \"${dll}\"\nEXPORTS\n")
    foreach(i IN LISTS imports)
        string(REPLACE " I __imp_" "" name "${i}")
        # Interface ids some DLLs export are data the toolchain lists as
        # functions; the program takes them from the uuid library.
        if(NOT name MATCHES "^(IID|CLSID|LIBID)_")
            string(APPEND def "${name}\n")
        endif()
    endforeach()
    set(dir ${CMAKE_BINARY_DIR}/delay_load)
    file(MAKE_DIRECTORY ${dir})
    file(WRITE ${dir}/${lib}.def "${def}")
    set(out ${dir}/lib${lib}_delay.a)
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${lib}.def --dllname ${dll}
                            --output-delaylib ${out}
                    COMMAND_ERROR_IS_FATAL ANY)
    add_library(delay_${lib} STATIC IMPORTED GLOBAL)
    set_target_properties(delay_${lib} PROPERTIES IMPORTED_LOCATION ${out})
endfunction()

if(WIN32)
    foreach(lib wininet version msimg32 oleacc winspool powrprof)
        tb_delay_import(${lib})
    endforeach()
endif()
