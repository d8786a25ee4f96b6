#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks what it holds: the programs, the
# desktop entry, the icons and the manual pages under /usr, computed dependencies, and the
# programs running from the unpacked package.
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
exit "$failed"
