# The target of the Windows cross build: 64-bit Windows through Debian's mingw-w64 compilers and
# the static sysroot that scripts/windows-deps keeps in the cache folder. The libraries' own
# builds in scripts/windows-deps use this file too, so it is part of their cache key: settings
# of the project alone belong in mingw-w64.cmake. The -posix compilers are the ones with
# std::thread and std::mutex; everything is linked statically so the program starts on a clean
# Windows without DLLs of ours.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(UPDATER_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${UPDATER_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${UPDATER_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${UPDATER_MINGW_TRIPLE}-windres)

# The same folder scripts/windows-deps builds into, so nothing needs to be passed in.
if(NOT UPDATER_MINGW_SYSROOT)
    if(DEFINED ENV{UPDATER_CACHE_DIR})
        set(_cache "$ENV{UPDATER_CACHE_DIR}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(_cache "$ENV{XDG_CACHE_HOME}/coordinator-updater")
    else()
        set(_cache "$ENV{HOME}/.cache/coordinator-updater")
    endif()
    set(UPDATER_MINGW_SYSROOT "${_cache}/mingw-w64/sysroot")
endif()
set(UPDATER_MINGW_SYSROOT "${UPDATER_MINGW_SYSROOT}" CACHE PATH "Static mingw-w64 libraries")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UPDATER_MINGW_SYSROOT)

set(CMAKE_FIND_ROOT_PATH "${UPDATER_MINGW_SYSROOT}" /usr/${UPDATER_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: zlib comes from Debian's mingw package, which also ships an import
# library that would make the program need zlib1.dll.
set(ZLIB_LIBRARY "/usr/${UPDATER_MINGW_TRIPLE}/lib/libz.a" CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR "/usr/${UPDATER_MINGW_TRIPLE}/include" CACHE PATH "")
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ENV{PKG_CONFIG_LIBDIR} "${UPDATER_MINGW_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
