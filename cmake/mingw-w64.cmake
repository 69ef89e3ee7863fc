# What both Windows cross builds share, for the toolchain files that set
# KDR_TRIPLE, CMAKE_SYSTEM_PROCESSOR and KDR_WINE_ARCH first: the posix-thread
# variant of mingw-w64, the static runtime, and Wine as the emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KDR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KDR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KDR_TRIPLE}-windres)
set(KDR_WIDL ${KDR_TRIPLE}-widl)
set(CMAKE_FIND_ROOT_PATH /usr/${KDR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No runtime DLLs beside what we ship: the C and C++ runtimes go into every binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs (and gtest's discovery of them) run under Wine of the build's
# width, in the build's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --${KDR_WINE_ARCH})
