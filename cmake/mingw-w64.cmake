# Cross build for 64-bit Windows with Debian's mingw-w64; the result runs under Wine.
# The dependencies that Debian has no mingw package for come from scripts/build-win-deps.sh,
# which installs them into KESTRIX_WIN_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
# Only the -posix compilers have std::thread and std::mutex; the plain names may point to -win32.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT KESTRIX_WIN_PREFIX)
  if(DEFINED ENV{KESTRIX_WIN_PREFIX})
    set(KESTRIX_WIN_PREFIX $ENV{KESTRIX_WIN_PREFIX})
  else()
    get_filename_component(KESTRIX_WIN_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-win-deps/prefix ABSOLUTE)
  endif()
endif()
# try_compile projects read the toolchain file afresh; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRIX_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KESTRIX_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${KESTRIX_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Library suffixes set here are ignored; this is how FindZLIB is kept off libz.dll.a.
set(ZLIB_USE_STATIC_LIBS ON)
set(ENV{PKG_CONFIG_LIBDIR} ${KESTRIX_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
# Windows gives the main thread 1 MiB of stack, Linux 8 MiB; the same here, so that hostile
# input cannot exhaust the stack on one system only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,8388608")

# ctest and gtest_discover_tests run the test programs through Wine, in a prefix of the build's
# own (scripts/windows-test.sh uses the same), never in ~/.wine. Without the winedbg override a
# crashing program sometimes exits 0.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
    WINEDLLOVERRIDES=winedbg.exe=d wine)
