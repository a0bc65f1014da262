# The target of the macOS cross build: a Mac of the architecture the including file names
# (UPDATER_MACOS_ARCH: x86_64 or aarch64), through zig's clang, its macOS C library headers and
# its libc++, and the static libraries that scripts/macos-deps keeps in the cache folder. The
# libraries' own builds use this file too, so it is part of their cache key. The frameworks are
# the stand-ins of cmake/macos-stand-in-frameworks, not Apple's SDK.
set(CMAKE_SYSTEM_NAME Darwin)
if(UPDATER_MACOS_ARCH STREQUAL "aarch64")
    set(CMAKE_SYSTEM_PROCESSOR arm64)
else()
    set(CMAKE_SYSTEM_PROCESSOR x86_64)
endif()

if(NOT UPDATER_MACOS_ROOT)
    if(DEFINED ENV{UPDATER_CACHE_DIR})
        set(_cache "$ENV{UPDATER_CACHE_DIR}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(_cache "$ENV{XDG_CACHE_HOME}/coordinator-updater")
    else()
        set(_cache "$ENV{HOME}/.cache/coordinator-updater")
    endif()
    set(UPDATER_MACOS_ROOT "${_cache}/macos")
endif()
set(UPDATER_MACOS_ROOT "${UPDATER_MACOS_ROOT}" CACHE PATH "Cache folder of the macOS cross build")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UPDATER_MACOS_ARCH UPDATER_MACOS_ROOT)
set(UPDATER_MACOS_SYSROOT "${UPDATER_MACOS_ROOT}/${UPDATER_MACOS_ARCH}/sysroot")

# scripts/macos-deps writes these wrappers around `zig cc`, `zig c++`, `zig ar` and `zig ranlib`;
# they name the target, macOS 11.0, the lowest that zig 0.11 builds for.
set(CMAKE_C_COMPILER "${UPDATER_MACOS_ROOT}/bin/${UPDATER_MACOS_ARCH}-macos-cc")
set(CMAKE_CXX_COMPILER "${UPDATER_MACOS_ROOT}/bin/${UPDATER_MACOS_ARCH}-macos-c++")
set(CMAKE_AR "${UPDATER_MACOS_ROOT}/bin/${UPDATER_MACOS_ARCH}-macos-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${UPDATER_MACOS_ROOT}/bin/${UPDATER_MACOS_ARCH}-macos-ranlib" CACHE FILEPATH "")
# The target's version comes with the compiler's target; CMake's own flag for it would be
# read by zig as a request for the newest version it knows.
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)

set(CMAKE_FIND_ROOT_PATH "${UPDATER_MACOS_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_FRAMEWORK NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "${UPDATER_MACOS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(OPENSSL_USE_STATIC_LIBS TRUE)

get_filename_component(_updater_frameworks "${CMAKE_CURRENT_LIST_DIR}/macos-stand-in-frameworks"
    ABSOLUTE)
set(CMAKE_C_FLAGS_INIT "-F${_updater_frameworks}")
set(CMAKE_CXX_FLAGS_INIT "-F${_updater_frameworks}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-F${_updater_frameworks}")
