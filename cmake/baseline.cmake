# Libraries for older systems: built by the compilers of a Debian 11 root
# (gcc 10 and its arm64 cross compiler, glibc 2.31) with that root as the
# sysroot, and libstdc++ and libgcc linked in (hidden by the library's
# --exclude-libs). The library then needs nothing newer than glibc 2.31 and
# no C++ runtime of the system's. A newer compiler's own runtime would not
# do: it calls functions of the glibc it was built against. The compilers
# run on this machine from inside the root; this machine's binutils serve,
# as the root's need libraries of the root. TESSARY_BASELINE_ROOT names the
# root (scripts/baseline-root makes it); the JDK's jni.h is found on the
# build machine. Included by the toolchain file of each processor, after it
# sets TESSARY_BASELINE_TRIPLE.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSROOT ${TESSARY_BASELINE_ROOT})
set(CMAKE_C_COMPILER ${TESSARY_BASELINE_ROOT}/usr/bin/${TESSARY_BASELINE_TRIPLE}-gcc-10)
set(CMAKE_CXX_COMPILER ${TESSARY_BASELINE_ROOT}/usr/bin/${TESSARY_BASELINE_TRIPLE}-g++-10)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")
# Handed on to the compiler checks, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARY_BASELINE_ROOT)
