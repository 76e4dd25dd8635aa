# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# flavour, for std::thread). Every .exe is linked statically so that it runs
# on a bare Windows machine; under Wine it is run by wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROOST_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROOST_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROOST_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ROOST_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ROOST_MINGW} ${ROOST_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wide-character API throughout; Windows 7 API level for processor groups.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests are run under Wine: the list of test cases is read when ctest runs,
# not while building, and through the emulator.
find_program(ROOST_WINE NAMES wine wine64)
if(ROOST_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ROOST_WINE})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
