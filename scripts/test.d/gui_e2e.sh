# long
# End-to-end run of the desktop display under a virtual X server: showwindow opens the update
# form inside the application frame; xdotool types into the first entry, presses OK, answers
# the message box and closes the frame through its File menu. Checks the frame's title, the
# typed text in the program's dump and a screenshot that is not blank.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/gui-e2e}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C "$build" -j2 showwindow >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/drive.sh" <<DRIVE
set -eu
"$build/tools/showwindow/showwindow" --dump "$work/dump.txt" --screenshot "$work/shot.png" \
    mivo004 'P1\$QuickWindow' &
pid=\$!
sleep 2
frame=\$(xdotool search --sync --onlyvisible --name "Mivo Organizer" | head -1)
xdotool getwindowname "\$frame" > "$work/title.txt"
xdotool windowfocus --sync "\$frame"; sleep 0.5
xdotool key alt+c; sleep 0.2          # the prompt's mnemonic: focus to the company entry
xdotool type --delay 20 "Acme"; sleep 0.2
xdotool key Return; sleep 1           # the default button: OK
xdotool key Return; sleep 0.5         # answer the message box
xdotool key alt+f; sleep 0.3; xdotool key x
for i in \$(seq 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
if kill -0 \$pid 2>/dev/null; then kill \$pid; echo "showwindow did not end"; exit 1; fi
wait \$pid
DRIVE
XDG_RUNTIME_DIR=$work xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/drive.sh"
grep -q "Mivo Organizer" "$work/title.txt" || { echo "frame title: $(cat "$work/title.txt")"; exit 1; }
grep -q "	Acme" "$work/dump.txt" || { echo "typed text missing:"; cat "$work/dump.txt"; exit 1; }
test -s "$work/shot.png" || { echo "no screenshot"; exit 1; }
python3 - "$work/shot.png" <<'PY' || { echo "blank screenshot"; exit 1; }
import sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
# A blank picture compresses to almost nothing; a drawn window does not.
assert len(data) > 2000
PY
echo "gui e2e: ok"
