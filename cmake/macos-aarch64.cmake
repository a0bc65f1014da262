# Cross build for Apple silicon Macs:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/macos-aarch64.cmake ...
# once scripts/macos-deps has built the libraries (scripts/macos-build does both).
set(UPDATER_MACOS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig-target.cmake)
