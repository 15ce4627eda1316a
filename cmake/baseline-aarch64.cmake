# The arm64 library for glibc 2.31 and later (see baseline.cmake), with
# this machine's arm64 binutils (binutils-aarch64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TESSARY_BASELINE_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/baseline.cmake)
set(CMAKE_C_FLAGS_INIT "-B/usr/aarch64-linux-gnu/bin/")
set(CMAKE_CXX_FLAGS_INIT "-B/usr/aarch64-linux-gnu/bin/")
foreach(tool ar ranlib nm objcopy objdump strip)
  string(TOUPPER ${tool} name)
  find_program(CMAKE_${name} aarch64-linux-gnu-${tool} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endforeach()
