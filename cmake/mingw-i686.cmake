# Cross build of the shipped 32-bit Windows programs with MinGW-w64 (Debian's g++-mingw-w64-i686).
# mingw-x86_64.cmake sets VELBO_MINGW_ARCH and VELBO_RC_TARGET and reuses this file.
if(NOT VELBO_MINGW_ARCH)
  set(VELBO_MINGW_ARCH i686)
  set(VELBO_RC_TARGET pe-i386)
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VELBO_MINGW_ARCH})

set(VELBO_MINGW_TRIPLE ${VELBO_MINGW_ARCH}-w64-mingw32)
# The -posix variants carry std::thread and std::mutex; the -win32 ones do not.
set(CMAKE_C_COMPILER ${VELBO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELBO_MINGW_TRIPLE}-g++-posix)
# Resources go through llvm-windres (llvm-rc with GNU windres' command line): GNU windres
# upper-cases the class name of a CONTROL line and loses an ICON control's size, so the dialog
# templates would not come out as written. clang, which it runs as the preprocessor, finds the
# MinGW headers by itself.
if(NOT CMAKE_RC_COMPILER)
  find_program(VELBO_LLVM_WINDRES NAMES llvm-windres llvm-windres-16 llvm-windres-15 llvm-windres-14
               REQUIRED)
  set(CMAKE_RC_COMPILER ${VELBO_LLVM_WINDRES})
endif()
set(CMAKE_RC_FLAGS_INIT "--target=${VELBO_RC_TARGET}")

set(CMAKE_FIND_ROOT_PATH /usr/${VELBO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
