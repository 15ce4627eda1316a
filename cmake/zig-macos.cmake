# Compile check for macOS with Zig's C and C++ compilers (PyPI's ziglang,
# which scripts/setup --tests fetches into build/zig): they bring macOS's C
# library headers and libc++, so no Apple SDK is needed. The library built
# this way has never run, and is not shipped. TESSARY_MACOS_ARCH is aarch64
# (the default) or x86_64.
set(CMAKE_SYSTEM_NAME Darwin)
if(NOT TESSARY_MACOS_ARCH)
  set(TESSARY_MACOS_ARCH aarch64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${TESSARY_MACOS_ARCH})
set(zig ${CMAKE_CURRENT_LIST_DIR}/../build/zig/ziglang/zig)
set(CMAKE_C_COMPILER ${zig} cc -target ${TESSARY_MACOS_ARCH}-macos)
set(CMAKE_CXX_COMPILER ${zig} c++ -target ${TESSARY_MACOS_ARCH}-macos)
# Archives by LLVM's tools, which the fuzz build's clang brings.
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Used when installing alone, which a compile check never does.
set(CMAKE_INSTALL_NAME_TOOL true)
