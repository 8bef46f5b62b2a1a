#!/usr/bin/env bash
# The manual pages that the build made, as `man -l` shows them: each renders
# without a warning and has its sections; wave-export's, wave-import's and
# wave-play's name every option that the program's --help lists, and all
# carry the version that wave-export --version says.
#
# usage: man_pages_test.sh BUILD_MAN_DIR WAVE_EXPORT WAVE_IMPORT WAVE_PLAY
set -euo pipefail
pages=$1
wave_export=$2
wave_import=$3
wave_play=$4

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*" >&2; }

version=$("$wave_export" --version)
version=${version#wave-export }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in wave wave-export wave-import wave-play; do
  rc=0
  MANWIDTH=80 man --warnings -l "$pages/$page.1" >"$work/$page.txt" 2>"$work/$page.err" || rc=$?
  if [ "$rc" -ne 0 ] || [ -s "$work/$page.err" ]; then
    fail "man -l $page.1: exit code $rc: $(head -3 "$work/$page.err")"
    continue
  fi
  missing=
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT "SEE ALSO"; do
    grep -q "^$section\$" "$work/$page.txt" || missing+=" '$section'"
  done
  if [ -n "$missing" ]; then fail "$page.1 lacks the sections$missing"; else pass "$page.1 renders, with its sections"; fi
  if tail -1 "$work/$page.txt" | grep -q "^wave $version "; then
    pass "$page.1 is of wave $version"
  else
    fail "$page.1's foot is not of wave $version: $(tail -1 "$work/$page.txt")"
  fi
done

# The options as the completion finds them: the words of the usage that
# begin with - or --. Each must head an item of the page's OPTIONS.
for tool in "$wave_export" "$wave_import" "$wave_play"; do
  page=$(basename "$tool")
  options=$("$tool" --help | grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
  awk '/^OPTIONS$/ { inside = 1; next } /^[A-Z]/ { inside = 0 } inside && /^       -/' "$work/$page.txt" \
    | tr ',' ' ' >"$work/items"
  undocumented=
  for option in $options; do
    grep -qE -- "^ *(.* )?$option( |\$)" "$work/items" || undocumented+=" $option"
  done
  if [ -n "$undocumented" ]; then
    fail "$page.1 does not describe:$undocumented"
  else
    pass "$page.1 describes every option of --help: $(echo $options)"
  fi
done

[ "$failures" -eq 0 ]
