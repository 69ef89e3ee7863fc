# Cross build for 64-bit Windows with the posix-thread variant of mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KDR_TRIPLE x86_64-w64-mingw32)
set(KDR_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
