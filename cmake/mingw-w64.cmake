# What the two Windows toolchains share; cmake/x86_64-w64-mingw32.cmake (64-bit) and
# cmake/i686-w64-mingw32.cmake (32-bit) set KELVARO_MINGW_TRIPLE and the processor and include
# this. Debian's mingw-w64 in the POSIX-threads flavour, whose libstdc++ has std::thread and
# std::mutex. Programs come out as one static .exe each, with nothing but Windows 10 or later
# needed beside them, and CTest runs them under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${KELVARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVARO_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross root (zlib of libz-mingw-w64-dev) and from the
# prefixes given in CMAKE_PREFIX_PATH (giflib, built by scripts/kelvaro windows); programs that
# run during the build come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVARO_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Windows 10 is the oldest system the program is built for; UNICODE makes every API name its
# UTF-16 variant, so a narrow call on a UTF-8 path cannot slip in. An entry point that takes
# UTF-16 arguments links with -municode (wmain / wWinMain).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
# libgcc, libstdc++ and winpthread linked in: the program needs no DLL of the compiler.
add_link_options(-static -static-libgcc -static-libstdc++)

# Wine's loader of the target's width (KELVARO_WINE_LOADER: wine64 or wine). Once wine32 is
# installed, /usr/bin/wine is Debian's 32-bit loader, which hands a 64-bit program on to wine64
# only when it finds one; naming the loader of each width in /usr/lib/wine keeps either build
# independent of which Wine packages came last. Each width has its own cache entry, so a build
# folder configured before wine32 came picks the right one too.
find_program(KELVARO_${KELVARO_WINE_LOADER}_LOADER NAMES ${KELVARO_WINE_LOADER}
             PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KELVARO_${KELVARO_WINE_LOADER}_LOADER NAMES ${KELVARO_WINE_LOADER} wine)
if(KELVARO_${KELVARO_WINE_LOADER}_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVARO_${KELVARO_WINE_LOADER}_LOADER})
endif()
