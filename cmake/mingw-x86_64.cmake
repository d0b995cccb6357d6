# Cross build of 64-bit Windows programs with MinGW-w64 (Debian's g++-mingw-w64-x86-64). Not shipped:
# it exists so the Windows tests can run under wine64 on a host that runs no 32-bit code.
set(VELBO_MINGW_ARCH x86_64)
set(VELBO_RC_TARGET pe-x86-64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
