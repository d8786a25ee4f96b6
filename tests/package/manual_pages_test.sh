#!/usr/bin/env bash
# The manual pages name every command and option that the programs' --help names, and the
# pages the build made read back as manual pages.
#   manual_pages_test.sh SOURCE_DIR BUILT_DIR WMK [MIVO]
set -euo pipefail
sources=$1 built=$2 wmk=$3 mivo=${4:-}
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# Every --option a help text names must appear in the page's source.
check_options() {
  local page=$1 help=$2 option
  for option in $(grep -o -- '--[a-z][a-z-]*[a-z]' <<<"$help" | sort -u); do
    grep -q -- "\`$option\`" "$page" || fail "$(basename "$page") does not describe $option"
  done
}

overview=$("$wmk" --help)
check_options "$sources/wmk.1.md" "$overview"
for command in $(sed -n 's/^  wmk \([a-z]*\) .*/\1/p' <<<"$overview"); do
  grep -q "^\`$command\`" "$sources/wmk.1.md" || fail "wmk.1.md has no entry for the command $command"
  check_options "$sources/wmk.1.md" "$("$wmk" "$command" --help)"
done
[[ -n "$(sed -n 's/^  wmk \([a-z]*\) .*/\1/p' <<<"$overview")" ]] || fail "wmk --help lists no command"

if [[ -n "$mivo" ]]; then
  check_options "$sources/mivo.1.md" "$("$mivo" --help)"
fi

# The built pages: compressed roff with a title line and the sections a reader looks for.
for page in wmk ${mivo:+mivo}; do
  roff=$(gzip -dc "$built/$page.1.gz") || { fail "$page.1.gz is missing or not gzip"; continue; }
  grep -q "^\.TH ${page^^} 1 " <<<"$roff" || fail "$page.1.gz has no title line"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx ".SH \"$section\"" <<<"$roff" || fail "$page.1.gz has no section $section"
  done
  if command -v man >/dev/null; then
    text=$(MANWIDTH=80 man -l "$built/$page.1.gz" 2>&1) || fail "man cannot show $page.1.gz"
    grep -q "^NAME" <<<"$text" || fail "man shows no NAME in $page.1.gz"
  fi
done
exit "$failed"
