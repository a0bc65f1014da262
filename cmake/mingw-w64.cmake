# Cross build of the program for Windows:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake ...
# once scripts/windows-deps has built the sysroot, which this finds by itself.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-target.cmake)

set(wxWidgets_CONFIG_EXECUTABLE "${UPDATER_MINGW_SYSROOT}/bin/wx-config" CACHE FILEPATH "")

# Wine shows the build machine's / as drive Z:, so that is where the test programs find the
# folders of the build and the source tree.
set(UPDATER_HOST_ROOT "Z:")

# Test programs run under Wine, each in a fresh copy of the prepared prefix.
get_filename_component(_updater_scripts "${CMAKE_CURRENT_LIST_DIR}/../scripts" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_updater_scripts}/wine-prefix;run")
