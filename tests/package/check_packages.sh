#!/usr/bin/env bash
# Checks the two ZIP packages of a Windows build as a host vendor meets them:
# made by CPack, unpacked, and used in a fresh Wine prefix of their own.
#
#   check_packages.sh make       # makes the ZIPs, checks what is in them and their sums, makes the fresh prefix
#   check_packages.sh component  # the component package registers, creates by ProgID, unregisters to nothing
#   check_packages.sh testrig    # the test rig's demo runs from its package with the component's
#   check_packages.sh sign       # with a certificate made here, every binary is signed; unsigned by default
#   check_packages.sh sidebyside # (win64) both widths registered, each removal leaves the other creatable
#   check_packages.sh samplehost # the test rig's sample host, built from the SDK folders, makes a document
#   check_packages.sh regfree    # the same host with nothing registered, through assembly manifests
#   check_packages.sh msi        # the MSI installs, the sample host makes a document, removal leaves nothing
#
# CTest gives the build in the environment (cmake/Packaging.cmake):
# KDR_BUILD_DIR, KDR_WIN_ARCH (win32|win64), KDR_COMPONENT_PACKAGE,
# KDR_TESTRIG_PACKAGE, KDR_SYMBOLS_PACKAGE, KDR_SOURCE_DIR, KDR_OBJDUMP,
# KDR_OBJCOPY, KDR_CXX (the build's compiler, for the sample host), KDR_MSI
# (the build's MSI). Everything happens in
# $KDR_BUILD_DIR/package-check; "make" starts it afresh. Exit 0 when every
# check held, 1 when one failed, 2 for a wrong command line.
set -uo pipefail

usage() { echo "usage: check_packages.sh make|component|testrig|sign|sidebyside|samplehost|regfree|msi" >&2; exit 2; }
[ $# -eq 1 ] || usage
step=$1
case "$step" in
  make | component | testrig | sign | sidebyside | samplehost | regfree | msi) ;;
  -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
  *) usage ;;
esac
for variable in KDR_BUILD_DIR KDR_WIN_ARCH KDR_COMPONENT_PACKAGE KDR_TESTRIG_PACKAGE KDR_SYMBOLS_PACKAGE KDR_SOURCE_DIR \
  KDR_OBJDUMP KDR_OBJCOPY; do
  [ -n "${!variable:-}" ] || { echo "check_packages.sh: $variable is not set (CTest sets it)" >&2; exit 2; }
done

work=$KDR_BUILD_DIR/package-check
unpacked=$work/unpacked
component=$unpacked/$KDR_COMPONENT_PACKAGE
rig=$unpacked/$KDR_TESTRIG_PACKAGE
symbols=$unpacked/$KDR_SYMBOLS_PACKAGE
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
  for name in "$KDR_COMPONENT_PACKAGE" "$KDR_TESTRIG_PACKAGE" "$KDR_SYMBOLS_PACKAGE"; do
    if [ -f "$work/zips/$name.zip" ]; then ok "made $name.zip"; else fail "no $name.zip in $work/zips"; fi
    (mkdir -p "$unpacked" && cd "$unpacked" && cmake -E tar xf "$work/zips/$name.zip") || fail "unpacking $name.zip"
    if (cd "$work/zips" && sha256sum --check --strict "$name.zip.sha256") >/dev/null 2>&1; then
      ok "$name.zip.sha256 beside it holds its sum"
    else
      fail "no SHA-256 sum of $name.zip beside it, or a wrong one"
    fi
  done
  [[ $KDR_TESTRIG_PACKAGE == *NOT-FOR-SHIPPING* ]] || fail "the test rig's name does not say it is not for shipping"
  grep -q 'NOT FOR SHIPPING' "$rig/README.md" || fail "the test rig's README does not say it is not for shipping"

  # Exactly what a host ships, and what it needs to build against it.
  expected_component="CHANGELOG.md
README.md
component/kdrFileNew412.dll
component/kdrFileNew412.manifest
component/kdrFileNew_DEU.dll
component/kdrFileNew_ENU.dll
component/kdrFileNew_JPN.dll
docs/host-integration.md
sdk/HostPlatform.h
sdk/HostPlatform.idl
sdk/TXQComndLib.h
sdk/TXQComndLib.idl
sdk/kdrDirWalk412.h
sdk/kdrDirWalk412.idl
sdk/kdrFileNew412.h
sdk/kdrFileNew412.idl
sdk/kdrFileNew412.tlb
tools/kdrregister.exe"
  actual_component=$(cd "$component" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$actual_component" = "$expected_component" ]; then
    ok "the component package holds what ships"
  else
    fail "the component package holds:"$'\n'"$actual_component"$'\n'"instead of:"$'\n'"$expected_component"
  fi
  for file in standins/HostPlatform.dll standins/TXQCmCtl.ocx standins/kdrDirWalk412.ocx tools/kdrregister.exe \
    demo/kdrDemoHost.exe demo/hhctrl.ocx run-demo.cmd demo/samples/Templates/Blank.kdr sdk/zuCommandDriver.idl \
    sdk/zuCommandDriver.h sdk/samplehost/SampleHost.cpp sdk/samplehost/README.md; do
    [ -f "$rig/$file" ] || fail "no $file in the test rig"
  done
  if find "$component" -type f | grep -qiE '(HostPlatform|TXQCmCtl|kdrDirWalk412|kdrDemoHost|hhctrl)\.(dll|ocx|exe)$'; then
    fail "a stand-in is in the component package"
  fi

  # Every binary with code: of the build's width, stripped (no debug
  # sections, no symbols), saying it needs Windows 6.0, linked to its debug
  # file of the symbols package by name and checksum; the debug files name
  # the project's paths, never the build machine's.
  format=pei-i386
  [ "$KDR_WIN_ARCH" = win64 ] && format=pei-x86-64
  if find "$component" "$rig" -name '*.debug' | grep -q .; then fail "a debug file is in a shipping or test rig package"; fi
  while IFS= read -r -d '' debug; do
    inside=${debug#"$symbols"/}
    case "$inside" in
      component/* | tools/*) binary=$component/${inside%.debug} ;;
      *) binary=$rig/${inside%.debug} ;;
    esac
    name=${binary#"$unpacked"/}
    [ -f "$binary" ] || { fail "$inside has no binary $name"; continue; }
    header=$("$KDR_OBJDUMP" -h "$binary" 2>&1)
    grep -q "file format $format" <<<"$header" || fail "$name is not $format"
    if grep -q ' \.debug_' <<<"$header"; then fail "$name keeps debug sections"; fi
    [ "$("$KDR_OBJDUMP" -t "$binary" 2>/dev/null | grep -c '^\[')" -eq 0 ] || fail "$name keeps its symbol table"
    "$KDR_OBJDUMP" -h "$debug" | grep -q ' \.debug_info' || fail "$inside has no debug information"
    links_to "$binary" "$debug" || fail "$name's .gnu_debuglink does not name $(basename "$debug") with its checksum"
    if grep -qaF "$KDR_SOURCE_DIR" "$debug"; then fail "$inside names the build machine's $KDR_SOURCE_DIR"; fi
    grep -qaF 'kdrFileNew412/' "$debug" || fail "$inside names no path of the project's"
  done < <(find "$symbols" -name '*.debug' -print0)
  binaries=$(find "$symbols" -name '*.debug' | wc -l)
  [ "$binaries" -eq 7 ] && ok "$binaries binaries checked: $format, stripped, each linked to its debug file" ||
    fail "$binaries debug files instead of 7: not every binary has its own"
  # Every binary that ships says it needs Windows 6.0 (Vista) and has the
  # version resource of the one version (the latter tested under Wine).
  while IFS= read -r -d '' binary; do
    grep -q '^MajorSubsystemVersion[[:space:]]*6$' <<<"$("$KDR_OBJDUMP" -p "$binary")" ||
      fail "${binary#"$unpacked"/} does not say it needs Windows 6.0 (Vista) in its subsystem version"
  done < <(find "$component" "$rig" \( -name '*.dll' -o -name '*.exe' -o -name '*.ocx' \) -print0)

  wine_prefix || fail "the fresh prefix"
  finish
fi

# ---- sign: the packages made again with a certificate, every binary signed by it -----------
if [ "$step" = sign ]; then
  [ -d "$component" ] || { echo "check_packages.sh: run 'make' first (CTest runs it as the fixture)" >&2; exit 1; }
  signing=$work/signing
  rm -rf "$signing"
  mkdir -p "$signing/unpacked"
  if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=kdrFileNew412 test signer" \
    -addext extendedKeyUsage=codeSigning -keyout "$signing/key.pem" -out "$signing/cert.pem" >/dev/null 2>&1; then
    fail "making a test certificate"
    finish
  fi
  # Unsigned by default: the packages of "make".
  if osslsigncode extract-signature -in "$component/component/kdrFileNew412.dll" -out "$signing/none" >/dev/null 2>&1
  then
    fail "the default package's DLL is signed"
  else
    ok "unsigned by default"
  fi
  if ! KDR_SIGN_CERT=$signing/cert.pem KDR_SIGN_KEY=$signing/key.pem \
    cpack --config "$KDR_BUILD_DIR/CPackConfig.cmake" -B "$signing/zips" >"$signing/cpack.log" 2>&1; then
    cat "$signing/cpack.log"
    fail "cpack with a certificate"
    finish
  fi
  for name in "$KDR_COMPONENT_PACKAGE" "$KDR_TESTRIG_PACKAGE"; do
    (cd "$signing/unpacked" && cmake -E tar xf "$signing/zips/$name.zip") || fail "unpacking the signed $name.zip"
  done
  signed=0
  while IFS= read -r -d '' binary; do
    if osslsigncode verify -CAfile "$signing/cert.pem" -in "$binary" >"$signing/verify.log" 2>&1; then
      signed=$((signed + 1))
    else
      fail "${binary#"$signing/unpacked"/} is not signed by the certificate: $(tail -3 "$signing/verify.log")"
    fi
  done < <(find "$signing/unpacked" \( -name '*.dll' -o -name '*.exe' -o -name '*.ocx' \) -print0)
  [ "$signed" -ge 11 ] && ok "$signed binaries signed by the certificate" || fail "only $signed binaries signed"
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

# ---- sidebyside: the 32-bit and the 64-bit component in one 64-bit prefix ------------------
# The 32-bit packages come from the 32-bit build beside this one (exit 77,
# skipped, without it). Each width registers in its own view; the programmatic
# id and the type library's keys are shared, so removing one width must leave
# them while the other is registered, and removing both leaves nothing.
if [ "$step" = sidebyside ]; then
  [ "$KDR_WIN_ARCH" = win64 ] || { echo "sidebyside: a 64-bit build's step"; exit 77; }
  config32=$(dirname "$KDR_BUILD_DIR")/win32/CPackConfig.cmake
  [ -f "$config32" ] || { echo "sidebyside: no 32-bit build beside this one ($config32)"; exit 77; }
  package32=${KDR_COMPONENT_PACKAGE%-win64}-win32
  rm -rf "$work/win32"
  mkdir -p "$work/win32/unpacked"
  if ! cpack --config "$config32" -B "$work/win32/zips" >"$work/win32/cpack.log" 2>&1 ||
    ! (cd "$work/win32/unpacked" && cmake -E tar xf "$work/win32/zips/$package32.zip"); then
    cat "$work/win32/cpack.log"
    fail "the 32-bit component package"
    finish
  fi
  dll32=$(winpath "$work/win32/unpacked/$package32/component/kdrFileNew412.dll")
  tool32=$(winpath "$work/win32/unpacked/$package32/tools/kdrregister.exe")
  printf '%s\r\n' 'Set command = CreateObject("kdrFileNew412.CFileNew")' \
    'WScript.Echo "created " & TypeName(command)' 'Set command = Nothing' >"$work/create.vbs"
  # A host of each width: the 64-bit script host, and the 32-bit one of SysWOW64.
  create64() { run cscript //nologo "$(winpath "$work/create.vbs")" 2>&1; }
  create32() { command wine cscript //nologo "$(winpath "$work/create.vbs")" 2>>"$KDR_WINE_LOG" </dev/null | tr -d '\r'; }
  register() { # width verb
    local tool=$tool dll=$dll
    [ "$1" = 32 ] && tool=$tool32 dll=$dll32
    run "$tool" "$2" "$dll" >/dev/null || fail "$2 the $1-bit component"
  }
  create64 >/dev/null
  create32 >/dev/null
  classes before
  register 32 register
  register 64 register
  [ "$(create32)" = "created _CFileNew" ] && [ "$(create64)" = "created _CFileNew" ] &&
    ok "both widths registered side by side, each created by its programmatic id" ||
    fail "with both registered: 32-bit '$(create32)', 64-bit '$(create64)'"
  register 32 unregister
  [ "$(create64)" = "created _CFileNew" ] && ok "the 64-bit one is still created after the 32-bit one's removal" ||
    fail "the 32-bit one's removal broke the 64-bit one: '$(create64)'"
  register 32 register
  register 64 unregister
  [ "$(create32)" = "created _CFileNew" ] && ok "the 32-bit one is still created after the 64-bit one's removal" ||
    fail "the 64-bit one's removal broke the 32-bit one: '$(create32)'"
  register 32 unregister
  classes after
  if cmp -s "$work/classes-before.txt" "$work/classes-after.txt"; then
    ok "removing both left the registry's classes as they were"
  else
    fail "removing both left something:"$'\n'"$(diff "$work/classes-before.txt" "$work/classes-after.txt" | head -40)"
  fi
  finish
fi

# The sample host of the test rig, built from the SDK folders by the build
# line of its README into $host, with a template folder beside it.
build_sample_host() {
  rm -rf "$host"
  mkdir -p "$host/Templates/Plans"
  printf 'sample' >"$host/Templates/Plans/Sample.kdr"
  printf 'other' >"$host/Templates/Other.kdr"
  if ! "${KDR_CXX:-false}" -std=c++17 -O2 -municode -static -I"$component/sdk" -I"$rig/sdk" \
    "$rig/sdk/samplehost/SampleHost.cpp" -o "$host/SampleHost.exe" -lole32 -loleaut32 -luuid -lcomctl32 \
    >"$work/samplehost-build.log" 2>&1; then
    cat "$work/samplehost-build.log"
    fail "building the sample host from the SDK"
    finish
  fi
  ok "the sample host builds from the SDK folders"
}
# Runs it over its templates: it must make the document of Plans\Sample.kdr.
# On a failure its own messages (on stderr, into Wine's log) are shown.
run_sample_host() {
  local output status expected before
  before=$(wc -l <"$KDR_WINE_LOG" 2>/dev/null || echo 0)
  output=$(run "$(winpath "$host/SampleHost.exe")" "$(winpath "$host/Templates")" Sample.kdr)
  status=$?
  echo "$output"
  if [ $status -eq 0 ]; then
    ok "the sample host ended with 0"
  else
    fail "the sample host ended with $status; what it and Wine said:"$'\n'"$(tail -n +$((before + 1)) "$KDR_WINE_LOG" | head -40)"
  fi
  for expected in "IDispatch: HelpFileName is member 0x68030000" \
    "Documents.Add: $(winpath "$host/Templates/Plans/Sample.kdr")" "Finished: True"; do
    grep -qiF -- "$expected" <<<"$output" && ok "it printed '$expected'" || fail "it did not print '$expected'"
  done
}

# ---- regfree: the sample host with nothing registered, through assembly manifests --------------
# The component's folder goes beside the host as the private assembly
# kdrFileNew412 (its manifest is the package's); the stand-ins as one more,
# with a manifest made here; the host's application manifest depends on both.
if [ "$step" = regfree ]; then
  host=$work/regfree
  build_sample_host
  arch=x86
  [ "$KDR_WIN_ARCH" = win64 ] && arch=amd64
  version=$(sed -n 's/.*name="kdrFileNew412" version="\([0-9.]*\)".*/\1/p' "$component/component/kdrFileNew412.manifest")
  [ -n "$version" ] && ok "the component's manifest names the assembly kdrFileNew412 $version" ||
    fail "the component package has no assembly manifest naming kdrFileNew412"
  cp -r "$component/component" "$host/kdrFileNew412"
  mkdir -p "$host/StandIns"
  cp "$rig"/standins/*.dll "$rig"/standins/*.ocx "$host/StandIns/"
  comclass() { printf '    <comClass clsid="%s" progid="%s" threadingModel="Apartment"/>\r\n' "$1" "$2"; }
  {
    printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' \
      '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">' \
      "  <assemblyIdentity type=\"win32\" name=\"StandIns\" version=\"1.0.0.0\" processorArchitecture=\"$arch\"/>" \
      '  <file name="HostPlatform.dll">'
    comclass '{B290FD68-F118-4B9F-AAC7-A466D639469A}' HostPlatform.ErrorReporter
    comclass '{932F605A-ACAA-4145-B335-52C614005973}' HostPlatform.ResourceLibraryLocator
    comclass '{2DCAC823-D4B8-4CF9-8E95-6D3F2944B26D}' HostPlatform.ApplicationProvider
    printf '%s\r\n' '  </file>' '  <file name="TXQCmCtl.ocx">'
    comclass '{605B330B-2C7E-4988-BBE4-69F4C013D4E1}' TXQComndLib.zuCommand
    printf '%s\r\n' '  </file>' '  <file name="kdrDirWalk412.ocx">'
    comclass '{632DA09E-52FB-49DD-AFCF-82F4581D6F33}' kdrDirWalk412.DirWalk
    printf '%s\r\n' '  </file>' '</assembly>'
  } >"$host/StandIns/StandIns.manifest"
  dependency() {
    printf '%s\r\n' '  <dependency><dependentAssembly>' \
      "    <assemblyIdentity type=\"win32\" name=\"$1\" version=\"$2\" processorArchitecture=\"$arch\"/>" \
      '  </dependentAssembly></dependency>'
  }
  {
    printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' \
      '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">' \
      "  <assemblyIdentity type=\"win32\" name=\"Vorlane.SampleHost\" version=\"1.0.0.0\" processorArchitecture=\"$arch\"/>"
    dependency kdrFileNew412 "$version"
    dependency StandIns 1.0.0.0
    printf '%s\r\n' '</assembly>'
  } >"$host/SampleHost.exe.manifest"
  run reg query "HKCR\\CLSID\\$clsid" >/dev/null 2>&1 && fail "the component is registered in the prefix"
  classes before
  run_sample_host
  classes after
  if cmp -s "$work/classes-before.txt" "$work/classes-after.txt"; then
    ok "nothing was written to the registry's classes"
  else
    fail "the run wrote to the registry:"$'\n'"$(diff "$work/classes-before.txt" "$work/classes-after.txt" | head -40)"
  fi
  finish
fi

# ---- msi: installed and removed by msiexec, a document made in between ------------------------
if [ "$step" = msi ]; then
  [ -f "${KDR_MSI:-}" ] || { fail "no MSI at ${KDR_MSI:-(not given)}"; finish; }
  (cd "$(dirname "$KDR_MSI")" && sha256sum --check --strict "$(basename "$KDR_MSI").sha256" >/dev/null 2>&1) &&
    ok "the MSI's SHA-256 sum is beside it" || fail "no right SHA-256 sum beside the MSI"
  host=$work/msihost
  build_sample_host
  programs="$KDR_WINEPREFIX/drive_c/Program Files"
  [ "$KDR_WIN_ARCH" = win32 ] && [ -d "$KDR_WINEPREFIX/drive_c/Program Files (x86)" ] &&
    programs="$KDR_WINEPREFIX/drive_c/Program Files (x86)"
  installed=$programs/Vorlane/kdrFileNew412
  standins="$(winpath "$rig/standins/HostPlatform.dll") $(winpath "$rig/standins/TXQCmCtl.ocx")"
  standins+=" $(winpath "$rig/standins/kdrDirWalk412.ocx")"
  # shellcheck disable=SC2086
  run "$tool" register $standins >/dev/null || fail "registering the stand-ins"
  # Windows Installer makes its own keys (HKCR\Installer\...) on its first
  # install: an install and removal before the snapshot.
  run msiexec /i "$(winpath "$KDR_MSI")" /qn >/dev/null && run msiexec /x "$(winpath "$KDR_MSI")" /qn >/dev/null ||
    fail "the first install and removal"
  classes before
  run msiexec /i "$(winpath "$KDR_MSI")" /qn >/dev/null
  status=$?
  [ $status -eq 0 ] && ok "msiexec /i ended with 0" || fail "msiexec /i ended with $status"
  for file in kdrFileNew412.dll kdrFileNew_ENU.dll kdrFileNew_DEU.dll kdrFileNew_JPN.dll; do
    if [ ! -f "$installed/$file" ]; then
      fail "no $file installed in $installed"
    elif ! cmp -s "$installed/$file" "$component/component/$file"; then
      fail "the installed $file is not the one the component's ZIP holds"
    fi
  done
  server=$(run reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve)
  grep -qiF 'Vorlane\kdrFileNew412\kdrFileNew412.dll' <<<"$server" && ok "the class names the installed DLL" ||
    fail "InprocServer32 after the install: $server"
  run_sample_host
  run msiexec /x "$(winpath "$KDR_MSI")" /qn >/dev/null
  status=$?
  [ $status -eq 0 ] && ok "msiexec /x ended with 0" || fail "msiexec /x ended with $status"
  classes after
  if cmp -s "$work/classes-before.txt" "$work/classes-after.txt"; then
    ok "the removal left the registry's classes as they were"
  else
    fail "the removal left something:"$'\n'"$(diff "$work/classes-before.txt" "$work/classes-after.txt" | head -40)"
  fi
  [ ! -e "$installed" ] && ok "the removal took the installed folder" || fail "$installed is left after the removal"
  # shellcheck disable=SC2086
  run "$tool" unregister $standins >/dev/null || fail "unregistering the stand-ins"
  finish
fi

# ---- samplehost: the minimal host, built from the unpacked SDK folders alone ---------------
if [ "$step" = samplehost ]; then
  host=$work/samplehost
  build_sample_host
  standins="$(winpath "$rig/standins/HostPlatform.dll") $(winpath "$rig/standins/TXQCmCtl.ocx")"
  standins+=" $(winpath "$rig/standins/kdrDirWalk412.ocx")"
  # shellcheck disable=SC2086
  run "$tool" register $standins "$dll" >/dev/null || fail "registering the stand-ins and the component"
  run_sample_host
  # shellcheck disable=SC2086
  run "$tool" unregister "$dll" $standins >/dev/null || fail "unregistering"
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
