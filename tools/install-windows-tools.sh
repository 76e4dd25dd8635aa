#!/usr/bin/env bash
# Installs what the Windows build needs, from Debian, when it is missing: the
# MinGW-w64 cross compiler (posix threads), zlib for it (roost-review's PNG
# files), Wine to run the .exe files, and GoogleTest's sources to build the
# test framework for Windows.
set -euo pipefail

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || missing+=(libz-mingw-w64-dev)
command -v wine >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v ninja >/dev/null || missing+=(ninja-build)

if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
echo "installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
