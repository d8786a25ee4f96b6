#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks what it holds: the programs, the
# desktop entry, the icons and the manual pages under /usr, computed dependencies, and the
# programs running from the unpacked package; then installed and removed again with dpkg in a
# root of its own, the program started by its desktop entry's command.
#   debian_package_test.sh BUILD_DIR [MIVO]   (MIVO given when the desktop program is built)
set -euo pipefail
build=$1 with_mivo=${2:+yes}
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gzip keeps the test quick; the package users get is made with the default compression.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
  >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { ls -l "$work/out"; echo "FAILED: no single .deb"; exit 1; }
deb=${debs[0]}

failed=0
fail() { echo "FAILED: $*"; failed=1; }

[[ "$(dpkg-deb -f "$deb" Package)" == mivo-organizer ]] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q "libc6 (>=" <<<"$depends" || fail "the dependencies were not computed (no libc6)"
if [[ -n "$with_mivo" ]]; then
  grep -q "libqt6widgets6" <<<"$depends" || fail "no dependency on the Qt widgets library"
  grep -q "qt6-qpa-plugins" <<<"$depends" || fail "no dependency on the Qt display plugins"
fi

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/bin/wmk ./usr/share/man/man1/wmk.1.gz)
if [[ -n "$with_mivo" ]]; then
  expected+=(./usr/bin/mivo ./usr/share/man/man1/mivo.1.gz ./usr/share/applications/mivo.desktop
             ./usr/share/icons/hicolor/48x48/apps/mivo.png ./usr/share/icons/hicolor/256x256/apps/mivo.png)
fi
for path in "${expected[@]}"; do
  grep -qx -- "$path" <<<"$listing" || fail "the package lacks $path"
done
outside=$(grep -v -e '^\./$' -e '^\./usr/' <<<"$listing" || true)
[[ -z "$outside" ]] || fail "files outside /usr: $outside"
# Nothing of the build or the tests is shipped.
stray=$(grep -E '_test|_bench|_fuzz|\.a$|/include/' <<<"$listing" || true)
[[ -z "$stray" ]] || fail "build or test files in the package: $stray"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/wmk" --help | grep -q "^Usage: wmk" || fail "the unpacked wmk --help"
if [[ -n "$with_mivo" ]]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/mivo" --help | grep -q "^Usage: mivo" ||
    fail "the unpacked mivo --help"
  desktop=$work/root/usr/share/applications/mivo.desktop
  grep -qx "Exec=mivo" "$desktop" && grep -qx "Icon=mivo" "$desktop" || fail "the desktop entry"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
  fi
fi

# Installed and removed with dpkg into a root of its own (the machine's own package database
# is never touched): every file lands where the listing says, the desktop entry's command
# starts the program from the installed folder, and removal takes every file away again.
root=$work/installed
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_in_root() { dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless \
  --log=/dev/null "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; return 1; }; }
if dpkg_in_root -i "$deb"; then
  for path in "${expected[@]}"; do
    [[ -e "$root/${path#./}" ]] || fail "dpkg -i did not install $path"
  done
  if [[ -n "$with_mivo" ]]; then
    command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/mivo.desktop" | sed 's/ *%[fFuUick]//g')
    [[ -n "$command" ]] || fail "the desktop entry has no Exec line"
    # The command as the desktop runs it: through PATH, with fresh data and settings folders,
    # on the offscreen display. It must still be running (its frame open) after two seconds.
    home=$work/home
    mkdir -p "$home/config" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    (cd "$home" && exec env PATH="$root/usr/bin:$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" \
       XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
       ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" $command) >"$work/mivo.log" 2>&1 &
    mivo_pid=$!
    sleep 2
    if kill -0 "$mivo_pid" 2>/dev/null; then
      kill "$mivo_pid"; wait "$mivo_pid" 2>/dev/null || true
      [[ -f "$home/data/mivo/data.WMK" ]] || fail "the program started from the desktop entry made no data file"
    else
      wait "$mivo_pid" 2>/dev/null || true
      cat "$work/mivo.log"; fail "the desktop entry's command ($command) did not keep running"
    fi
  fi
  if dpkg_in_root -r mivo-organizer; then
    left=$(find "$root/usr" -type f 2>/dev/null || true)
    [[ -z "$left" ]] || fail "dpkg -r left files behind: $left"
  else
    fail "dpkg -r"
  fi
else
  fail "dpkg -i"
fi
exit "$failed"
