# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain, in its
# POSIX threads form (g++-mingw-w64-x86-64-posix), which std::thread needs.
# jni.h comes from the build machine's JDK, jni_md.h from host/jni_windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_STRIP x86_64-w64-mingw32-strip)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run where they are built, under Wine, with a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-run)
# Programs carry their runtimes, as the DLL does: nothing to install beside
# them. winpthreads whole, so that the runtime's weak references to it
# resolve rather than read as "no threads".
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--whole-archive -lwinpthread -Wl,--no-whole-archive")
