# 64-bit Windows, the same sources: kivpack.exe, and the module that the tests
# run under Wine:
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(KIV_MINGW_TRIPLET x86_64-w64-mingw32)
set(KIV_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
