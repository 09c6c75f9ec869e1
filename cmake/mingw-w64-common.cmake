# What the mingw-w64 toolchain files share; KLARVO_MINGW_TRIPLE names the
# target (x86_64-w64-mingw32 or i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${KLARVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KLARVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KLARVO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KLARVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The DLL and programs carry their runtime, so they run under Wine or on a
# bare Windows without the compiler's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib goes into the DLL too: the import library libz.dll.a would make
# klarvo.dll depend on a zlib1.dll that a Windows host does not have.
set(ZLIB_USE_STATIC_LIBS ON)
