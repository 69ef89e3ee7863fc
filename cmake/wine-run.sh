#!/usr/bin/env bash
# Runs one Windows program under Wine for CMake and CTest (the cross build's
# emulator): the build's own prefix, Wine's own messages into a log file, the
# program's output and exit code passed on.
#
#   wine-run.sh [--win32|--win64] program.exe [arguments...]
#
# The option names the program's width (the toolchain file gives it), and so
# the prefix: the 32-bit build's or the 64-bit build's.
set -u
arch=
case "${1:-}" in
  --win32 | --win64) arch=${1#--}; shift ;;
esac
session_arch=${KDR_WINEARCH:-}
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-env"

if [ $# -lt 1 ] || [[ $1 == -* ]]; then
  echo "usage: wine-run.sh [--win32|--win64] program.exe [arguments...]" >&2
  exit 2
fi
if [ -n "$arch" ]; then
  wine_use "$arch"
  if [ -n "$session_arch" ] && [ "$session_arch" != "$arch" ]; then
    echo "wine-run.sh: a $arch program in a $session_arch session; run it inside one of its own:" \
      "source scripts/wine-env; wine_use $arch; wine_session ..." >&2
  fi
fi
wine_prefix || exit 1
if [ -z "${DISPLAY:-}" ]; then
  # Programs without windows still run; the rest fail for want of a desktop.
  echo "wine-run.sh: no X display; run CTest inside one: source scripts/wine-env; wine_session ctest ..." >&2
fi

# The program writes to files, not to our pipes: the first Wine program of a
# session also starts the wineserver and the desktop, which inherit its
# handles and outlive it, and would keep a reader of a pipe waiting.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kdr-wine-run.XXXXXX") || exit 1
pid=
trap 'rm -rf "$tmp"' EXIT
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; cat "$tmp/out" 2>/dev/null; exit 143' TERM INT

log() { { echo "== $(date '+%F %T') $*"; cat "$tmp/err"; } >>"$KDR_WINE_LOG"; }

# A crash inside the program ends it with the exception's code (and a
# backtrace on stderr). Wine itself (8.0, 32-bit) now and then dies of SIGSEGV
# while ending a process whose second thread is still starting, such as
# gtest's watcher of thread-local values; and once, in a prefix made a moment
# before, a test program ended with an error having written nothing at all
# (a test program writes its first line before anything else). Such a run
# says nothing about the program, so it is run again (twice at most), and the
# retry is logged.
attempt=1
while :; do
  wine "$@" >"$tmp/out" 2>"$tmp/err" </dev/null &
  pid=$!
  status=0
  wait "$pid" || status=$?
  pid=
  silent=0
  [ "$status" -ne 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] && silent=1
  if { [ "$status" -eq 139 ] || [ "$silent" -eq 1 ]; } && [ "$attempt" -lt 3 ]; then
    log "$* (attempt $attempt: exit $status$([ "$silent" -eq 1 ] && echo ' with no output at all'); running it again)"
    attempt=$((attempt + 1))
    continue
  fi
  break
done

cat "$tmp/out"
# Wine's own messages ("0024:fixme:..." lines, prefix notices) go to the log
# only; its report of a crash stays with the program's output.
noise='^([0-9a-f]{4}:(fixme|err|warn|trace):|wine: (created the configuration|configuration in .* has been updated))'
grep -Ev "$noise" "$tmp/err" >&2
[ -s "$tmp/err" ] && log "$* (exit $status)"
exit "$status"
