#!/bin/sh
# SPDX-License-Identifier: MIT
# check-data.sh man PAGE | desktop ENTRY
# Any warning of the formatter or the validator fails the check, so that a
# markup fault fails the tests. Exits 77 (skipped) when the tool is missing.
set -u
kind=$1
file=$2
skip() {
  echo "SKIPPED: $1 is not installed (Debian: $2; make deps-test installs it)"
  exit 77
}
case $kind in
man)
  command -v groff >/dev/null || skip groff groff-base
  # All warnings, the tables through tbl, for a terminal and for print (only
  # the latter knows which fonts exist). The page's own preprocessor line is
  # what man(1) reads, so a page with a table must say so.
  warnings=$(LC_ALL=C.UTF-8 groff -ww -z -t -man -Tutf8 "$file" 2>&1; groff -ww -z -t -man -Tps "$file" 2>&1)
  if grep -q '^.\\" t' "$file"; then :; elif grep -q '^\.TS' "$file"; then
    warnings="$warnings
$file: a table without the preprocessor line '\\\" t"
  fi
  if command -v lexgrog >/dev/null; then
    # The NAME line as whatis and apropos read it.
    lexgrog "$file" >/dev/null 2>&1 || warnings="$warnings
$file: lexgrog cannot read the NAME section"
  fi
  ;;
desktop)
  command -v desktop-file-validate >/dev/null || skip desktop-file-validate desktop-file-utils
  warnings=$(desktop-file-validate "$file" 2>&1) || warnings="$warnings
desktop-file-validate failed"
  ;;
*)
  echo "usage: check-data.sh man PAGE | desktop ENTRY" >&2
  exit 2
  ;;
esac
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
echo "$file: no warnings"
