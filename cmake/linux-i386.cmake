# 32-bit x86 Linux with the host's multilib compiler (Debian's g++-multilib):
# the processor of the module's Windows host, with its few registers and
# 64-bit arithmetic in pairs, on a machine that can run it under qemu-i386.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
