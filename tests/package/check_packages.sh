#!/usr/bin/env bash
# Checks the two ZIP packages of a Windows build as a host vendor meets them:
# made by CPack, unpacked, and used in a fresh Wine prefix of their own.
#
#   check_packages.sh make       # makes the ZIPs, checks what is in them, makes the fresh prefix
#   check_packages.sh component  # the component package registers, creates by ProgID, unregisters to nothing
#   check_packages.sh testrig    # the test rig's demo runs from its package with the component's
#
# CTest gives the build in the environment (cmake/Packaging.cmake):
# KDR_BUILD_DIR, KDR_WIN_ARCH (win32|win64), KDR_COMPONENT_PACKAGE,
# KDR_TESTRIG_PACKAGE, KDR_OBJDUMP, KDR_OBJCOPY. Everything happens in
# $KDR_BUILD_DIR/package-check; "make" starts it afresh. Exit 0 when every
# check held, 1 when one failed, 2 for a wrong command line.
set -uo pipefail

usage() { echo "usage: check_packages.sh make|component|testrig" >&2; exit 2; }
[ $# -eq 1 ] || usage
step=$1
case "$step" in
  make | component | testrig) ;;
  -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
  *) usage ;;
esac
for variable in KDR_BUILD_DIR KDR_WIN_ARCH KDR_COMPONENT_PACKAGE KDR_TESTRIG_PACKAGE KDR_OBJDUMP KDR_OBJCOPY; do
  [ -n "${!variable:-}" ] || { echo "check_packages.sh: $variable is not set (CTest sets it)" >&2; exit 2; }
done

work=$KDR_BUILD_DIR/package-check
unpacked=$work/unpacked
component=$unpacked/$KDR_COMPONENT_PACKAGE
rig=$unpacked/$KDR_TESTRIG_PACKAGE
export KDR_WINEPREFIX=$work/prefix
export KDR_WINE_LOG=$work/wine.log
unset KDR_WINEARCH
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env"
wine_use "$KDR_WIN_ARCH"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# A Windows program in the fresh prefix; its output on ours, Wine's own messages in the log.
run() {
  echo "== $(date '+%F %T') wine $*" >>"$KDR_WINE_LOG"
  wine "$@" 2>>"$KDR_WINE_LOG" </dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
finish() {
  wineserver -w >>"$KDR_WINE_LOG" 2>&1
  [ $failures -eq 0 ] || { echo "$failures check(s) failed; Wine's messages: $KDR_WINE_LOG"; exit 1; }
  echo "all checks held"
  exit 0
}

# Whether the binary's .gnu_debuglink names the debug file (its name, then
# the CRC-32 of its bytes at the next multiple of four).
links_to() {
  rm -f "$work/debuglink"
  "$KDR_OBJCOPY" --dump-section .gnu_debuglink="$work/debuglink" "$1" "$work/discard" 2>/dev/null || return 1
  python3 - "$work/debuglink" "$2" <<'EOF'
import os, sys, zlib
with open(sys.argv[1], "rb") as f:
    data = f.read()
name = data.partition(b"\0")[0]
crc = int.from_bytes(data[(len(name) + 4) & ~3:][:4], "little")
with open(sys.argv[2], "rb") as f:
    sys.exit(0 if name.decode() == os.path.basename(sys.argv[2]) and crc == zlib.crc32(f.read()) else 1)
EOF
}

# ---- make: the ZIPs, what is in them, the fresh prefix -------------------------------------
if [ "$step" = make ]; then
  rm -rf "$work"
  mkdir -p "$work"
  if ! cpack --config "$KDR_BUILD_DIR/CPackConfig.cmake" -B "$work/zips" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack"
    exit 1
  fi
  for name in "$KDR_COMPONENT_PACKAGE" "$KDR_TESTRIG_PACKAGE"; do
    if [ -f "$work/zips/$name.zip" ]; then ok "made $name.zip"; else fail "no $name.zip in $work/zips"; fi
    (mkdir -p "$unpacked" && cd "$unpacked" && cmake -E tar xf "$work/zips/$name.zip") || fail "unpacking $name.zip"
  done
  [[ $KDR_TESTRIG_PACKAGE == *NOT-FOR-SHIPPING* ]] || fail "the test rig's name does not say it is not for shipping"
  grep -q 'NOT FOR SHIPPING' "$rig/README.md" || fail "the test rig's README does not say it is not for shipping"

  # Exactly what a host ships, and what it needs to build against it.
  expected_component="CHANGELOG.md
README.md
component/kdrFileNew412.dll
component/kdrFileNew412.dll.debug
component/kdrFileNew_DEU.dll
component/kdrFileNew_ENU.dll
component/kdrFileNew_JPN.dll
docs/host-integration.md
idl/kdrFileNew412.idl
tools/kdrregister.exe
tools/kdrregister.exe.debug"
  actual_component=$(cd "$component" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$actual_component" = "$expected_component" ]; then
    ok "the component package holds what ships"
  else
    fail "the component package holds:"$'\n'"$actual_component"$'\n'"instead of:"$'\n'"$expected_component"
  fi
  for file in standins/HostPlatform.dll standins/TXQCmCtl.ocx standins/kdrDirWalk412.ocx tools/kdrregister.exe \
    demo/kdrDemoHost.exe demo/hhctrl.ocx run-demo.cmd demo/samples/Templates/Blank.kdr; do
    [ -f "$rig/$file" ] || fail "no $file in the test rig"
  done
  if find "$component" -type f | grep -qiE 'HostPlatform|TXQCmCtl|kdrDirWalk412|kdrDemoHost|hhctrl'; then
    fail "a stand-in is in the component package"
  fi

  # Every binary with code: of the build's width, stripped (no debug
  # sections, no symbols), linked to its debug file by name and checksum.
  format=pei-i386
  [ "$KDR_WIN_ARCH" = win64 ] && format=pei-x86-64
  while IFS= read -r -d '' debug; do
    binary=${debug%.debug}
    name=${binary#"$unpacked"/}
    header=$("$KDR_OBJDUMP" -h "$binary" 2>&1)
    grep -q "file format $format" <<<"$header" || fail "$name is not $format"
    if grep -q ' \.debug_' <<<"$header"; then fail "$name keeps debug sections"; fi
    [ "$("$KDR_OBJDUMP" -t "$binary" 2>/dev/null | grep -c '^\[')" -eq 0 ] || fail "$name keeps its symbol table"
    "$KDR_OBJDUMP" -h "$debug" | grep -q ' \.debug_info' || fail "$name.debug has no debug information"
    links_to "$binary" "$debug" || fail "$name's .gnu_debuglink does not name $(basename "$debug") with its checksum"
  done < <(find "$unpacked" -name '*.debug' -print0)
  binaries=$(find "$unpacked" -name '*.debug' | wc -l)
  [ "$binaries" -eq 8 ] && ok "$binaries binaries checked: $format, stripped, each linked to its debug file" ||
    fail "$binaries debug files instead of 8: not every binary has its own"

  wine_prefix || fail "the fresh prefix"
  finish
fi

[ -d "$component" ] && [ -d "$rig" ] && [ -d "$KDR_WINEPREFIX" ] ||
  { echo "check_packages.sh: run 'make' first (CTest runs it as the fixture)" >&2; exit 1; }

clsid='{C498BA31-358A-431F-B5E7-B62C25724B50}'
dll=$(winpath "$component/component/kdrFileNew412.dll")
tool=$(winpath "$component/tools/kdrregister.exe")
# Every class, type library and interface the prefix knows, in both views of a 64-bit prefix.
classes() {
  local out=$work/classes-$1
  run reg export HKCR "$(winpath "$out.reg")" /y >/dev/null
  iconv -f UTF-16LE -t UTF-8 "$out.reg" >"$out.txt" 2>/dev/null
  if [ "$KDR_WIN_ARCH" = win64 ]; then
    run reg export HKCR "$(winpath "$out-32.reg")" /y /reg:32 >/dev/null
    iconv -f UTF-16LE -t UTF-8 "$out-32.reg" >>"$out.txt" 2>/dev/null
  fi
}

# ---- component: register, create by ProgID, unregister to nothing -----------------------------
if [ "$step" = component ]; then
  cat >"$work/create.vbs" <<'EOF'
Set command = CreateObject("kdrFileNew412.CFileNew")
WScript.Echo "created " & TypeName(command)
Set command = Nothing
EOF
  # The script host registers its own pieces on its first run: before the snapshot.
  run cscript //nologo "$(winpath "$work/create.vbs")" >/dev/null 2>&1
  classes before

  output=$(run "$tool" register "$dll")
  status=$?
  [ $status -eq 0 ] && [ "$output" = "registered $dll (QORRegisterServer)" ] && ok "registered: $output" ||
    fail "registration: exit $status, '$output'"
  server=$(run reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve)
  grep -qiF "$dll" <<<"$server" && ok "the class names the package's DLL" || fail "InprocServer32: $server"
  if [ "$KDR_WIN_ARCH" = win64 ]; then
    run reg query "HKCR\\CLSID\\$clsid" /reg:32 >/dev/null 2>&1 && fail "the 64-bit class is in the 32-bit view" ||
      ok "the class is in the 64-bit view only"
  fi
  created=$(run cscript //nologo "$(winpath "$work/create.vbs")")
  [ "$created" = "created _CFileNew" ] && ok "created by its ProgID" || fail "creation by ProgID: '$created'"

  output=$(run "$tool" unregister "$dll")
  status=$?
  [ $status -eq 0 ] && ok "unregistered: $output" || fail "unregistration: exit $status, '$output'"
  classes after
  if cmp -s "$work/classes-before.txt" "$work/classes-after.txt"; then
    ok "unregistration left the registry's classes as they were"
  else
    fail "unregistration left something:"$'\n'"$(diff "$work/classes-before.txt" "$work/classes-after.txt" | head -40)"
  fi
  created=$(run cscript //nologo "$(winpath "$work/create.vbs")" 2>&1)
  [ "$created" != "created _CFileNew" ] && ok "no longer creatable" || fail "still creatable after unregistration"
  finish
fi

# ---- testrig: the demo from its package, driving the dialog by itself -------------------------
transcript=$work/transcript.txt
rm -f "$transcript"
output=$(run cmd /c "$(winpath "$rig/run-demo.cmd")" "$(winpath "$component/component")" --auto \
  --choose "Floor Plan.kdr" --transcript "$(winpath "$transcript")")
status=$?
echo "$output"
[ $status -eq 0 ] && ok "run-demo.cmd ended with 0" || fail "run-demo.cmd ended with $status"
if [ -f "$transcript" ]; then
  for expected in "Documents.Add: $(winpath "$rig/demo/samples/Templates/Plans/Floor Plan.kdr")" \
    "Finished: True" 'help window: "Vorlane Demo Draw Help"' "topic:  74696"; do
    grep -qF -- "$expected" "$transcript" && ok "the transcript has '$expected'" ||
      fail "the transcript lacks '$expected'"
  done
  grep -q '^problem:' "$transcript" && fail "the demo host saw problems"
else
  fail "the demo host wrote no transcript"
fi

output=$(run cmd /c "$(winpath "$rig/run-demo.cmd")" /unregister "$(winpath "$component/component")")
status=$?
[ $status -eq 0 ] && ok "run-demo.cmd /unregister ended with 0" || fail "run-demo.cmd /unregister: $status, $output"
for key in "HKCR\\CLSID\\$clsid" "HKCR\\TXQComndLib.zuCommand" "HKCR\\kdrDirWalk412.DirWalk" \
  "HKLM\\Software\\Vorlane\\Applications\\Vorlane.DemoDraw"; do
  run reg query "$key" >/dev/null 2>&1 && fail "$key is left after /unregister"
done
finish
