#!/usr/bin/env bash
# Installs what the review page's browser tests need, only when it is
# missing: Debian's chromium (run headless; it needs no display) and
# poppler-utils (pdfinfo, pdftotext) to read back the printed report.
set -euo pipefail

missing=()
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v pdftotext >/dev/null 2>&1 || missing+=(poppler-utils)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q "${missing[@]}"
fi
echo "chromium: $(chromium --version 2>/dev/null || echo present)"
echo "pdftotext: $(pdftotext -v 2>&1 | head -1)"
