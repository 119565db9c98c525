# Shared part of the MinGW-w64 toolchain files: KIV_MINGW_TRIPLET names the
# target (i686-w64-mingw32 or x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)

# The thread model of the compiler: win32 needs no winpthread, and the module
# starts no thread; kivpack.exe packs on threads, which GCC 12's C++ library
# has only with the posix model (KIV_MINGW_THREADS posix; winpthread is then
# linked in statically, below).  Falls back to whichever variant the machine
# has.
if(NOT KIV_MINGW_THREADS)
  set(KIV_MINGW_THREADS win32)
endif()
find_program(KIV_MINGW_CC NAMES ${KIV_MINGW_TRIPLET}-gcc-${KIV_MINGW_THREADS} ${KIV_MINGW_TRIPLET}-gcc-win32
             ${KIV_MINGW_TRIPLET}-gcc-posix ${KIV_MINGW_TRIPLET}-gcc REQUIRED)
find_program(KIV_MINGW_CXX NAMES ${KIV_MINGW_TRIPLET}-g++-${KIV_MINGW_THREADS} ${KIV_MINGW_TRIPLET}-g++-win32
             ${KIV_MINGW_TRIPLET}-g++-posix ${KIV_MINGW_TRIPLET}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${KIV_MINGW_CC})
set(CMAKE_CXX_COMPILER ${KIV_MINGW_CXX})
set(CMAKE_RC_COMPILER ${KIV_MINGW_TRIPLET}-windres)
set(CMAKE_STRIP ${KIV_MINGW_TRIPLET}-strip CACHE FILEPATH "strip of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${KIV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program travels alone: the compiler's own runtime is linked in, so that
# it imports only what every Windows has (KERNEL32, USER32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
