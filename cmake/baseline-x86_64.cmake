# The x86_64 library for glibc 2.31 and later (see baseline.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSARY_BASELINE_TRIPLE x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/baseline.cmake)
foreach(tool ar ranlib nm objcopy objdump strip)
  string(TOUPPER ${tool} name)
  find_program(CMAKE_${name} ${tool} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endforeach()
