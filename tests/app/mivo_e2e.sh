#!/usr/bin/env bash
# End-to-end run of the desktop program on a virtual X server of its own, driven by xdotool as
# a person would, on real data and settings folders. What the windows show is read from the
# program's screen description (MIVO_SCREEN_DUMP); what is stored is read back after restarts.
#
#   mivo_e2e.sh MIVO_BINARY [SCREENSHOT_FOLDER]
#
# With a screenshot folder, pictures of the main windows are kept there. Every wait is a
# bounded poll with its own failure message; the whole run is under a time limit.
set -euo pipefail
mivo=$1
shots_out=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "mivo e2e: $tool is missing (scripts/setup.sh test)"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"

# The display: a virtual X server that picks a free display number itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "mivo e2e: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -1 "$work/display")

export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export QT_QPA_PLATFORM=xcb
unset MIVO_WIN_INI WAYLAND_DISPLAY
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/runtime/display/qt/system_leaks.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
data=$work/data/mivo
ini=$work/config/mivo/mivo.INI
step="start"

fail() {
  echo "mivo e2e: $step: $*"
  for f in "$work"/*.dump; do [[ -e "$f" ]] && { echo "--- $f"; cat "$f"; }; done
  for f in "$work"/*.log; do [[ -e "$f" ]] && { echo "--- $f"; tail -40 "$f"; }; done
  exit 1
}
x() { timeout 10 xdotool "$@"; }

# start NAME [ARGS...]: starts a copy of the program; its pid goes into pid_NAME.
start() {
  local name=$1; shift
  mkdir -p "$work/shots-$name"
  : > "$work/$name.dump"
  MIVO_SCREEN_DUMP=$work/$name.dump MIVO_SCREENSHOT_DIR=$work/shots-$name \
    "$mivo" "$@" >"$work/$name.log" 2>&1 &
  pids+=($!)
  printf -v "pid_$name" %s $!
}
pid_of() { local v="pid_$1"; echo "${!v}"; }

# wait_dump NAME REGEX [SECONDS]: until the screen description of NAME matches.
wait_dump() {
  local tries=$(( ${3:-15} * 10 ))
  for _ in $(seq "$tries"); do
    grep -qP -- "$2" "$work/$1.dump" 2>/dev/null && return 0
    kill -0 "$(pid_of "$1")" 2>/dev/null || fail "the program ended while waiting for /$2/"
    sleep 0.1
  done
  fail "the windows never showed /$2/"
}
wait_no_dump() {
  for _ in $(seq 100); do
    grep -qP -- "$2" "$work/$1.dump" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the windows still show /$2/"
}
# count NAME REGEX: lines of the screen description that match.
count() { grep -cP -- "$2" "$work/$1.dump" || true; }

# window NAME TITLE [SECONDS]: the X window of that copy with exactly that title.
window() {
  local tries=$(( ${3:-15} * 5 )) id
  for _ in $(seq "$tries"); do
    id=$(x search --all --onlyvisible --pid "$(pid_of "$1")" --name "^$2\$" 2>/dev/null | head -1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
gone() {
  for _ in $(seq 50); do
    [[ -z "$(x search --all --onlyvisible --pid "$(pid_of "$1")" --name "^$2\$" 2>/dev/null || true)" ]] && return 0
    sleep 0.2
  done
  return 1
}
# focus ID: gives the keyboard focus to a window (there is no window manager to do it).
focus() {
  for _ in $(seq 15); do
    x windowfocus "$1" 2>/dev/null || true
    sleep 0.2
    [[ "$(x getwindowfocus 2>/dev/null || true)" == "$1" ]] && { sleep 0.2; return 0; }
  done
  fail "window $1 does not take the focus"
}
keys() { x key --delay 60 "$@"; sleep 0.3; }
typed() { x type --delay 25 "$1"; sleep 0.2; }

# frame NAME: focuses that copy's frame.
frame() {
  local id
  id=$(window "$1" "Mivo Organizer" 20) || fail "no frame window"
  focus "$id"
}
# form NAME TITLE: focuses the update form.
form() {
  local id
  id=$(window "$1" "$2" 15) || fail "the form \"$2\" did not open"
  focus "$id"
}
# fill: types the six entries of a focused form from the company entry on.
fill() {
  local first=1
  keys alt+c        # the company prompt's mnemonic: the company entry
  for value in "$@"; do
    ((first)) || keys Tab
    first=0
    keys ctrl+a
    [[ -n "$value" ]] && typed "$value"
  done
}
# rows NAME: the list rows of the (first) list, as "position|selected|cells".
rows() { grep -P '^row\t1\t' "$work/$1.dump" || true; }

# shoot NAME FILE...: keeps pictures of that copy's windows.
shoot() {
  [[ -n "$shots_out" ]] || return 0
  local dir=$work/shots-$1
  touch "$dir/request"
  for _ in $(seq 50); do [[ -e "$dir/request" ]] || break; sleep 0.1; done
  mkdir -p "$shots_out"
  cp "$dir"/*.png "$shots_out"/ 2>/dev/null || true
}

# wait_end NAME: the copy ends by itself within 15 s with status 0.
wait_end() {
  local pid status=0
  pid=$(pid_of "$1")
  for _ in $(seq 75); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || fail "the program ended with status $status: $(tail -20 "$work/$1.log")"
}

long_url="https://example.com/refer?id=1234567890abcdef"   # 46 characters

# --- 1. First run: the frame and the list at once, on an empty file --------------------
step="first start"
start one
wait_dump one '^window\tMivo Organizer$' 30
wait_dump one '^window\tMivo Companies$' 30
[[ -d "$data" ]] || fail "the data folder $data was not created"
wait_dump one '^control\t3\tbutton\tdisabled\t'     # Change
wait_dump one '^control\t4\tbutton\tdisabled\t'     # Delete
wait_dump one '^control\t2\tbutton\tenabled\t'      # Insert
[[ -f "$data/data.WMK" ]] || fail "no data.WMK in $data"

# --- 2. Insert two records; the one that sorts first is highlighted ----------------------
step="insert"
frame one
keys alt+i
form one "Adding a data Record"
fill "Zeta Bank" "5%" "zeta-user" "zpass1" "$long_url" "March"
keys Return
gone one "Adding a data Record" || fail "the form stayed open after OK"
wait_dump one '^row\t1\t1\tselected\tZeta Bank\|'
wait_dump one '^control\t3\tbutton\tenabled\t'     # Change is enabled now
frame one
keys alt+i
form one "Adding a data Record"
fill "Acme" "3%" "acme-user" "apass" "https://acme.test/r" "none"
keys Return
gone one "Adding a data Record" || fail "the form stayed open after OK"
wait_dump one '^row\t1\t1\tselected\tAcme\|'
wait_dump one '^row\t1\t2\t-\tZeta Bank\|'
# The URL column shows the first 20 characters.
wait_dump one "^row\t1\t2\t-\tZeta Bank\|5%\|zeta-user\|zpass1\|March\|${long_url:0:20}\$"
shoot one

# --- 3. Change: the form shows the whole URL; unchanged closes without asking ------------
step="change without edits"
frame one
keys Down
wait_dump one '^row\t1\t2\tselected\tZeta Bank\|'
keys alt+c
form one "Changing a data Record"
wait_dump one "^control\t12\tentry\tenabled\tshown\t${long_url//\?/\\?}\$"
shoot one
keys Escape
gone one "Changing a data Record" || fail "the unchanged form did not close on Escape"
window one "Save Record" 1 >/dev/null && fail "closing an unchanged form asked to save"

step="change"
frame one
keys alt+c
form one "Changing a data Record"
keys Tab
keys ctrl+a
typed "7.5%"
keys Return
gone one "Changing a data Record" || fail "the form stayed open after OK"
wait_dump one '^row\t1\t2\tselected\tZeta Bank\|7\.5%\|'

# --- 4. Closing a changed form asks "Save Record"; No keeps the record -------------------
step="save record"
frame one
keys alt+c
form one "Changing a data Record"
keys ctrl+a
typed "Changed"
keys Tab           # leaves the entry: its value is taken
keys Escape
box=$(window one "Save Record" 10) || fail "closing a changed form did not ask \"Save Record\""
focus "$box"
keys alt+n
gone one "Changing a data Record" || fail "No did not close the form"
wait_dump one '^row\t1\t2\tselected\tZeta Bank\|7\.5%\|'
grep -q 'Changed' "$work/one.dump" && fail "the unsaved change reached the list"

# --- 5. A second list from View Data -------------------------------------------------------
step="view data"
frame one
keys alt+f
keys Return        # View Data is the first entry of the File menu
for _ in $(seq 100); do [[ $(count one '^window\tMivo Companies$') -ge 2 ]] && break; sleep 0.1; done
[[ $(count one '^window\tMivo Companies$') -ge 2 ]] || fail "View Data did not open a second list"
[[ $(count one '^row\t1\t1\t.*\tAcme\|') -ge 2 ]] || fail "the second list does not show the records"
shoot one

# --- 6. The splash closes by itself, and at once on a click -------------------------------
step="splash"
frame one
keys alt+f Right Right Right      # File > Edit > Window > About
keys Return
wait_dump one 'Written and maintained by the Mivo team' 10
shoot one
wait_no_dump one 'Written and maintained by the Mivo team'   # after five seconds
frame one
keys alt+f Right Right Right
keys Return
wait_dump one 'Written and maintained by the Mivo team' 10
x mousemove 640 512 click 1       # the splash is centred on the screen
for _ in $(seq 20); do grep -q 'Written and maintained' "$work/one.dump" || break; sleep 0.1; done
grep -q 'Written and maintained' "$work/one.dump" && fail "a click did not close the splash at once"

# --- 7. Delete: asked first, then gone ---------------------------------------------------
step="delete"
frame one
keys alt+d
box=$(window one "Confirm Delete" 10) || fail "Delete did not ask"
focus "$box"
keys alt+y
# The list that deleted it (the second, in front) drops the row at once.
for _ in $(seq 100); do [[ $(count one '\tAcme\|') -le 1 ]] && break; sleep 0.1; done
[[ $(count one '\tAcme\|') -le 1 ]] || fail "the deleted record is still listed"
frame one
keys alt+i
form one "Adding a data Record"
fill "Mid Corp" "1%" "mid" "mpass" "https://mid.test" "May"
keys Return
wait_dump one '^row\t1\t1\tselected\tMid Corp\|'

# --- 8. Print: the progress window, the preview zoomed and clicked, the pages as a PDF ------
step="print"
frame one
keys alt+f Down Down Return       # File > View Data, Print Setup, Print
wait_dump one '^window\tReport Preview$' 30
wait_dump one '^status\t2\tPage 1 of 1$'
wait_dump one '^status\t3\tZoom: Page Width$'
wait_dump one '^control\t[0-9]+\timage\tenabled\tshown\t/.*QVN[0-9A-F]{8}\.TMP [0-9]+x[0-9]+$'
preview=$(window one "Report Preview" 10) || fail "no preview window"
focus "$preview"
shoot one
keys alt+o                        # the zoom box
keys ctrl+a
typed "50"
keys Tab
wait_dump one '^status\t3\tZoom: 50%$'
# A click on the page shows the pages side by side, another one the page at page width.
x mousemove --window "$preview" 300 250 click 1
wait_dump one '^status\t3\tZoom: Tile Pages$'
x mousemove --window "$preview" 300 250 click 1
wait_dump one '^status\t3\tZoom: Page Width$'
keys alt+f d                      # File > Save as PDF...
box=$(window one "Save as PDF" 10) || fail "Save as PDF did not ask for the file"
focus "$box"
keys ctrl+a
typed "$work/accounts.pdf"
keys Return
gone one "Report Preview" || fail "the preview stayed open after saving"
for _ in $(seq 50); do [[ -s "$work/accounts.pdf" ]] && break; sleep 0.1; done
[[ -s "$work/accounts.pdf" ]] || fail "no PDF was written"
if command -v pdftotext >/dev/null; then
  pdf_text=$(pdftotext -layout "$work/accounts.pdf" -)
  grep -q 'Mivo Companies' <<<"$pdf_text" || fail "the PDF lacks the title: $pdf_text"
  grep -qP '^\s*Mid Corp\s+1%\s+mid\s+mpass\s+https://mid\.test' <<<"$pdf_text" || fail "the PDF lacks Mid Corp: $pdf_text"
  grep -qP 'Zeta Bank\s+7\.5%' <<<"$pdf_text" || fail "the PDF lacks Zeta Bank: $pdf_text"
  grep -qP 'Page\s+1\s*$' <<<"$pdf_text" || fail "the PDF lacks its page number: $pdf_text"
else
  echo "mivo e2e: pdftotext is missing (scripts/setup.sh test): the PDF's text is not checked"
fi

# --- 9. Exit writes mivo.INI ---------------------------------------------------------------
step="exit"
frame one
keys alt+f x
wait_end one
[[ -f "$ini" ]] || fail "mivo.INI was not written at exit ($ini)"
grep -q '^HidePasswords=0' "$ini" || fail "mivo.INI lacks the program's entries: $(cat "$ini")"
grep -q '^\[_PreviewWindow_\]' "$ini" || fail "the preview's placement was not kept: $(cat "$ini")"
[[ ! -e "$PWD/mivo.INI" ]] || fail "mivo.INI was written into the current folder"

# --- 10. A restart finds every record -------------------------------------------------------
step="restart"
start two
wait_dump two '^row\t1\t1\tselected\tMid Corp\|1%\|' 30
wait_dump two '^row\t1\t2\t-\tZeta Bank\|7\.5%\|'
[[ $(grep -cP '^row\t1\t' "$work/two.dump") -eq 2 ]] || fail "the restart shows other records: $(rows two)"

# --- 10b. The query form narrows the list, Clear shows every record again; the quick filter --
step="query"
frame two
keys alt+q
form two "Query"
typed "^ZETA*"
keys Return        # OK is the form's default button
gone two "Query" || fail "the query form stayed open after OK"
wait_no_dump two '\tMid Corp\|'
[[ $(grep -cP '^row\t1\t' "$work/two.dump") -eq 1 ]] || fail "the query shows other records: $(rows two)"
wait_dump two '^row\t1\t1\tselected\tZeta Bank\|'
frame two
keys alt+q
form two "Query"
keys alt+l         # Clear
keys Return
gone two "Query" || fail "the query form stayed open after OK"
wait_dump two '^row\t1\t2\t-\tZeta Bank\|'
step="quick filter"
frame two
keys alt+n         # the quick filter's prompt
typed "MID"
wait_no_dump two '\tZeta Bank\|'
wait_dump two '^row\t1\t1\tselected\tMid Corp\|'
keys Escape        # empties the filter; the list stays open
wait_dump two '^row\t1\t2\t-\tZeta Bank\|'

# --- 11. Two copies on one data folder see each other's changes ----------------------------
step="two copies"
start three
wait_dump three '^row\t1\t1\tselected\tMid Corp\|' 30
frame two
keys alt+i
form two "Adding a data Record"
fill "Beta Trust" "2%" "beta" "bpass" "https://beta.test" "June"
keys Return
gone two "Adding a data Record" || fail "the form stayed open after OK"
wait_dump two '^row\t1\t1\tselected\tBeta Trust\|'
# The other copy rebuilds its page when its list moves to the top.
frame three
keys Home
wait_dump three '^row\t1\t1\t[a-z-]+\tBeta Trust\|' 15
shoot three
# And back: a change in the third copy reaches the second.
keys alt+d
box=$(window three "Confirm Delete" 10) || fail "Delete did not ask in the other copy"
focus "$box"
keys alt+y
wait_no_dump three '\tBeta Trust\|'
frame two
keys Home
wait_no_dump two '\tBeta Trust\|'
frame two
keys alt+f x
wait_end two
frame three
keys alt+f x
wait_end three
echo "mivo e2e: ok"
