# Cross-build of the 32-bit Windows program with Debian's mingw-w64. The -posix compilers use
# the posix thread model: GCC 12's win32 model has no std::thread, std::mutex or
# std::condition_variable. Everything is linked statically, so the executables import only
# system DLLs, and CTest runs the test programs under Wine (scripts/wine-run.sh).
# toolchain-mingw64.cmake sets VORLANE_MINGW_PROCESSOR to x86_64 for the 64-bit test build.
if(NOT VORLANE_MINGW_PROCESSOR)
  set(VORLANE_MINGW_PROCESSOR i686)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VORLANE_MINGW_PROCESSOR})

set(triple ${VORLANE_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

get_filename_component(vorlane_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${vorlane_source_dir}/scripts/wine-run.sh")
