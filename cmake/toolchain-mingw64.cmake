# Cross build for 64-bit Windows with Debian's mingw-w64. The -posix
# compilers carry std::thread and std::mutex (the default variant does not);
# everything is linked statically, so the executable needs no mingw DLL
# beside it. Programs built here run under wine, which ctest uses as the
# emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEILORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEILORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEILORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VEILORA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEILORA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(VEILORA_WINE wine REQUIRED)
# wine through a wrapper that starts a program again when wine itself failed
# to start it (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine-run)
