# Shared part of the MinGW-w64 toolchain files: KIV_MINGW_TRIPLET names the
# target (i686-w64-mingw32 or x86_64-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)

# The win32 thread model needs no winpthread DLL; the module starts no thread
# anyway.  Fall back to whichever variant the machine has.
find_program(KIV_MINGW_CC NAMES ${KIV_MINGW_TRIPLET}-gcc-win32 ${KIV_MINGW_TRIPLET}-gcc-posix ${KIV_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(KIV_MINGW_CXX NAMES ${KIV_MINGW_TRIPLET}-g++-win32 ${KIV_MINGW_TRIPLET}-g++-posix ${KIV_MINGW_TRIPLET}-g++
             REQUIRED)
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
