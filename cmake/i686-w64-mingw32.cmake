# Cross-compiles the 32-bit Windows program from the same sources:
#   cmake -S . -B build/windows32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KELVARO_MINGW_TRIPLE i686-w64-mingw32)
set(KELVARO_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# SSE2 is the baseline, as on x86-64: the blends and scans take it without a check, and the
# wider paths are still picked at run time. Floating point goes through SSE too, not the x87's
# 80-bit registers, so every rounding is the one the 64-bit and Linux programs make and the
# pictures come out the same bytes. 32-bit Windows promises the stack only 4-byte alignment
# where the system calls in (window procedures, thread starts); the SSE spills need 16, so a
# function that has any realigns its stack itself.
set(KELVARO_X86_FLAGS "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_C_FLAGS_INIT "${KELVARO_X86_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KELVARO_X86_FLAGS}")
