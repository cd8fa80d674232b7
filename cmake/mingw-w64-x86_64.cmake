# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which
# std::thread and GoogleTest need). Programs built here run under Wine: CTest and
# gtest_discover_tests start them through it.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DBUSBENCH_CORES_ONLY=ON -DBUSBENCH_BENCH=OFF
# scripts/windows-cores.sh does this, with a GoogleTest built for the target first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BUSBENCH_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${BUSBENCH_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BUSBENCH_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BUSBENCH_MINGW_TRIPLET}-windres)

# The target's libraries, and whatever was installed for it under BUSBENCH_WINDOWS_PREFIX
# (GoogleTest); never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${BUSBENCH_MINGW_TRIPLET} ${BUSBENCH_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time DLLs go into each program: a test runs under Wine
# without them on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine keeps its prefix in the build tree (the user's ~/.wine is left alone) and its
# own chatter (fixme: lines, the first-run set-up dialogs) out of the tests' output.
find_program(BUSBENCH_WINE NAMES wine)
if(BUSBENCH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${BUSBENCH_WINE})
endif()
