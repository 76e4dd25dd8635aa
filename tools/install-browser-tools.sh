#!/usr/bin/env bash
# Installs what the review page's browser test needs, only when it is
# missing: Debian's chromium (run headless; it needs no display).
set -euo pipefail

if command -v chromium >/dev/null 2>&1; then
  echo "chromium: $(chromium --version 2>/dev/null || echo present)"
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q chromium
echo "chromium: $(chromium --version 2>/dev/null || echo installed)"
