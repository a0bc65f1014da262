# The Windows program loads the system DLLs that are not among Windows' KnownDLLs on first use
# instead of at its start: the loader resolves a program's load-time imports before main runs,
# and for a DLL that is not a KnownDLL it looks in the program's own folder first, where the
# README and the demo run it from and where someone may have put a DLL of that name. Each has a
# delay-import library made here from the .def beside this file, which lists the functions the
# program takes from that DLL (Debian's mingw-w64 ships no .def files); the program's link finds
# these libraries before the system's import libraries of the same names. A function the
# program starts to use from one of them fails the link until it is added to its .def.
#   updater_delay_imports(TARGET)
find_program(UPDATER_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool x86_64-w64-mingw32-dlltool
    REQUIRED)
set(_delay_dir ${CMAKE_BINARY_DIR}/delay-imports)
file(MAKE_DIRECTORY ${_delay_dir})
file(GLOB _delay_defs ${CMAKE_CURRENT_LIST_DIR}/delay-imports/*.def)
set(_delay_libs)
foreach(def ${_delay_defs})
    get_filename_component(name ${def} NAME_WE)
    file(STRINGS ${def} _library REGEX "^LIBRARY ")
    string(REGEX REPLACE "^LIBRARY +" "" _dll "${_library}")
    set(lib ${_delay_dir}/lib${name}.a)
    add_custom_command(
        OUTPUT ${lib}
        COMMAND ${UPDATER_DLLTOOL} --input-def ${def} --dllname ${_dll} --output-delaylib ${lib}
        DEPENDS ${def}
        COMMENT "Making the delay-import library of ${_dll}")
    list(APPEND _delay_libs ${lib})
endforeach()
add_custom_target(delay_imports DEPENDS ${_delay_libs})

function(updater_delay_imports target)
    add_dependencies(${target} delay_imports)
    # GNU ld searches every -L folder for every -l, whatever their order, before its own.
    target_link_options(${target} PRIVATE -L${_delay_dir})
    # The helper that loads them and what it calls when one cannot be loaded.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/delay_load_win.cpp)
endfunction()
