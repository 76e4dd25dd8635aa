#!/usr/bin/env bash
# Builds the Windows programs and their tests with MinGW-w64 into
# build-windows/: roost.exe (and the other tools), then the test .exe files.
#   tools/build-windows.sh            every program and unit-test .exe
#   tools/build-windows.sh roost      only the named targets
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build-windows
toolchain=$root/cmake/mingw-w64.cmake
jobs=${ROOST_JOBS:-$(nproc)}  # ROOST_JOBS=2 to build as a small CI machine would

tools/install-windows-tools.sh

# GoogleTest for Windows, built once from Debian's sources.
gtest=$root/$out/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== googletest for windows"
  cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$out/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$out/googletest-build" >/dev/null
fi

echo "== roost for windows"
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DROOST_MINGW_PREFIX="$gtest" -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$out" -j "$jobs" --target "$@"
  exit
fi
# Everything: the programs and every unit-test .exe. The end-to-end and
# browser suites are not part of this tree: the end-to-end suite is built for
# Linux and drives roost.exe through Wine (tools/test-windows.sh).
cmake --build "$out" -j "$jobs"
