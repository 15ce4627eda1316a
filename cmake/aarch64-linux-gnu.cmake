# Cross build for 64-bit arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). The JDK's jni.h, which is the same on every
# processor, is found on the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_STRIP aarch64-linux-gnu-strip)
