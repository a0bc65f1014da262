# Cross build for Intel Macs:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/macos-x86_64.cmake ...
# once scripts/macos-deps has built the libraries (scripts/macos-build does both).
set(UPDATER_MACOS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig-target.cmake)
