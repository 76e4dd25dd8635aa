#!/usr/bin/env bash
# Installs the compiler the fuzz targets need, only when it is missing:
# clang 19 (clang 14 cannot compile std::expected from libstdc++ 12) and its
# runtime libraries, libFuzzer and the sanitizers among them.
set -euo pipefail
CLANG=${CLANG:-clang++-19}
runtime=/usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a
if command -v "$CLANG" >/dev/null && [ -e "$runtime" ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends clang-19 libclang-rt-19-dev
