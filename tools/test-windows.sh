#!/usr/bin/env bash
# Runs the Windows build under Wine: every unit-test .exe in build-windows/,
# then the end-to-end suite (built for Linux in build/) against roost.exe.
# Wine starts once, in a fresh prefix, and stays up for all the runs.
#   tools/build-windows.sh && tools/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-windows
[ -x "$out/roost.exe" ] || { echo "no $out/roost.exe; run tools/build-windows.sh" >&2; exit 1; }

wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/roost-wine.XXXXXX")
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and Wine would offer to
# install them when it makes the prefix. No debugger either: a crash is
# reported in one line and the run goes on.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# A persistent server keeps Wine's start-up cost out of every run; making the
# prefix is the slow part and happens here, once.
wineserver -p
"$wine" wineboot -i >/dev/null 2>&1 || true

# A run passes when it exits with 0 and GoogleTest got to its summary: a
# crash inside Wine must not pass for success.
log=$WINEPREFIX/run.log
# A run that printed nothing never reached main(): Wine failed to start the
# program (seen once in a few dozen runs), so it is started once more.
passes() {
  local status=0
  "$@" --gtest_brief=1 </dev/null >"$log" 2>&1 || status=$?
  if [ ! -s "$log" ]; then
    echo "(no output, status $status: started again)"
    status=0
    "$@" --gtest_brief=1 </dev/null >"$log" 2>&1 || status=$?
  fi
  cat "$log"
  [ "$status" -eq 0 ] && grep -q '^\[==========\] .* ran\.' "$log"
}

failed=()
mapfile -t tests < <(find "$out" -name '*_tests.exe' -not -path "$out/googletest*" | sort)
for t in "${tests[@]}"; do
  echo "== $t"
  passes "$wine" "$t" || failed+=("$t")
done

# The end-to-end cases run from Linux and start roost.exe through Wine; the
# harness reads the command and the platform's separator from these.
e2e=${ROOST_E2E_TESTS:-build/tests/e2e/e2e_tests}  # another Linux build: ROOST_E2E_TESTS=...
if [ -x "$e2e" ]; then
  echo "== $e2e against $out/roost.exe"
  ROOST_E2E_COMMAND="$wine $PWD/$out/roost.exe" ROOST_E2E_WINDOWS=1 passes "$e2e" ||
    failed+=("$e2e")
else
  echo "== no $e2e: build the Linux tree first for the end-to-end suite"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
echo "all windows tests passed"
