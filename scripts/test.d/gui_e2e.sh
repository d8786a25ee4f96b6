# long
# End-to-end run of the desktop display under a virtual X server, with the sanitizer build
# that ./test.sh has made (BUILD_DIR overrides it). Two runs of showwindow, driven by xdotool:
#  1. the update form (a window of its own): the prompt's mnemonic focuses the company
#     entry, typed text reaches the program's dump, Enter presses the default button, the
#     message box is answered, Escape closes the form; its screenshot must not be blank;
#  2. the browse (an MDI window) inside the application frame: the frame's title, a button
#     pressed by its mnemonic, the message box, and the frame closed through File > Exit.
# No window manager runs, so nothing waits on window-manager state: every wait is a bounded
# poll with its own failure message, and the whole run is under a time limit.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/test}
[[ -f "$build/build.ninja" ]] || { echo "gui e2e: no build in $build (run ./test.sh or set BUILD_DIR)"; exit 1; }
timeout 900 ninja -C "$build" -j2 showwindow >/dev/null
showwindow=$build/tools/showwindow/showwindow
[[ -x "$showwindow" ]] || { echo "gui e2e: $showwindow was not built (no Qt in this build?)"; exit 1; }
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "gui e2e: $tool is missing"; exit 1; }
done

work=$(mktemp -d)  # 0700: also the runtime folder that Qt wants private
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

cat > "$work/drive.sh" <<'DRIVE'
set -eu
log=$WORK/showwindow.log
pid=

fail() {
  echo "gui e2e: $*"
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  echo "--- showwindow output:"; cat "$log" 2>/dev/null || true
  exit 1
}
x() { timeout 10 xdotool "$@"; }

# Prints the id of the mapped window whose title is exactly $1; fails after $2 seconds.
wait_window() {
  local tries=$(($2 * 5)) id
  for _ in $(seq "$tries"); do
    id=$(x search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Waits until no mapped window has the title $1.
wait_gone() {
  for _ in $(seq 25); do
    [ -z "$(x search --onlyvisible --name "^$1\$" 2>/dev/null || true)" ] && return 0
    sleep 0.2
  done
  return 1
}

# Gives the keyboard focus to window $1 (there is no window manager to activate it).
focus() {
  for _ in $(seq 10); do
    x windowfocus "$1" 2>/dev/null || true
    sleep 0.2
    [ "$(x getwindowfocus 2>/dev/null || true)" = "$1" ] && { sleep 0.2; return 0; }
  done
  return 1
}

# Waits up to 10 s for showwindow to end; fails unless it ended cleanly.
wait_end() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "$1: showwindow did not end"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "$1: showwindow ended with status $status"
}

start() {
  : > "$log"
  "$SHOWWINDOW" --dump "$WORK/$1.dump" --screenshot "$WORK/$1.png" "$2" "$3" >"$log" 2>&1 &
  pid=$!
}

# 1. The update form on its own.
start form mivo004 'P1$QuickWindow'
form=$(wait_window "Adding Main Record" 20) || fail "the update form did not appear"
focus "$form" || fail "the update form does not take the focus"
x key alt+c; sleep 0.2                 # the prompt's mnemonic: focus to the company entry
x type --delay 30 "Acme"; sleep 0.2
x key Return                           # the default button: OK
box=$(wait_window showwindow 10) || fail "no message box after OK"
focus "$box" || fail "the message box does not take the focus"
x key Return                           # Yes
wait_gone showwindow || fail "the message box stayed open"
focus "$form" || fail "the update form does not get the focus back"
x key Escape
wait_end "update form"

# 2. The browse inside the application frame.
start browse mivo003 'P1$QuickWindow'
frame=$(wait_window "Mivo Organizer" 20) || fail "the application frame did not appear"
x getwindowname "$frame" > "$WORK/title.txt"
focus "$frame" || fail "the frame does not take the focus"
# The browse opens on a thread of its own and, being an MDI child, has no X window to wait
# for: the Insert button's mnemonic is repeated until its message box shows.
box=
for _ in 1 2 3 4 5; do
  x key alt+i
  box=$(wait_window showwindow 2) && break
done
[ -n "$box" ] || fail "no message box after Insert"
focus "$box" || fail "the message box does not take the focus"
x key Return
wait_gone showwindow || fail "the message box stayed open"
focus "$frame" || fail "the frame does not get the focus back"
x key alt+f; sleep 0.3; x key x        # File > Exit
wait_end "frame"
DRIVE

# LeakSanitizer stays on for showwindow; only what system libraries under Qt keep until
# exit is suppressed. QT_QPA_PLATFORM is set here, so that the X server is used whatever the
# caller's environment says.
status=0
WORK=$work SHOWWINDOW=$showwindow XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$root/tests/runtime/display/qt/system_leaks.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  timeout -k 5 50 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/drive.sh" || status=$?
((status == 124)) && { echo "gui e2e: timed out"; exit 1; }
((status == 0)) || exit 1

grep -qx "Mivo Organizer" "$work/title.txt" || { echo "frame title: $(cat "$work/title.txt")"; exit 1; }
grep -qx "title	Adding Main Record" "$work/form.dump" &&
  grep -q "	Acme$" "$work/form.dump" || { echo "typed text missing:"; cat "$work/form.dump"; exit 1; }
grep -qx "title	Mivo Companies" "$work/browse.dump" || { echo "browse dump:"; cat "$work/browse.dump"; exit 1; }
for shot in form browse; do
  python3 - "$work/$shot.png" <<'PY' || { echo "gui e2e: $shot screenshot blank or missing"; exit 1; }
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
width, height = struct.unpack(">II", data[16:24])
assert width >= 200 and height >= 100, (width, height)
pixels, at = b"", 8
while at < len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"IDAT":
        pixels += data[at + 8:at + 8 + size]
    at += 12 + size
# A blank picture holds a handful of byte values; a drawn window, with text, very many.
assert len(set(zlib.decompress(pixels))) >= 32
PY
done
echo "gui e2e: ok"
