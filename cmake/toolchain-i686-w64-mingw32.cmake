# Cross build for 32-bit Windows with the posix-thread variant of mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KDR_TRIPLE i686-w64-mingw32)
set(KDR_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
