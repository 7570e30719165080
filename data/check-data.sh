#!/bin/sh
# SPDX-License-Identifier: MIT
# check-data.sh man PAGE | desktop ENTRY | metainfo METAINFO ENTRY VERSION
# Any warning of the formatter or the validator fails the check, so that a
# markup fault fails the tests. Exits 77 (skipped) when the tool is missing.
# The metainfo must also name the desktop entry it launches, list no MIME
# type the entry does not open, and have the program's VERSION as its
# latest release, so that neither is left behind when the other changes.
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
metainfo)
  command -v appstreamcli >/dev/null || skip appstreamcli appstream
  entry=$3
  version=$4
  # Without the network: the screenshot's address is not fetched. Its
  # status fails on an error or a warning; hints alone pass.
  warnings=
  report=$(appstreamcli validate --no-net --no-color "$file" 2>&1) || warnings="$report
appstreamcli validate failed"
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
  [ "$launchable" = "$(basename "$entry")" ] || warnings="$warnings
$file: launches '$launchable', not $(basename "$entry")"
  types=$(sed -n 's/^MimeType=//p' "$entry")
  for type in $(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$file"); do
    case ";$types" in *";$type;"*) ;; *) warnings="$warnings
$file: $type is not among the MIME types of $(basename "$entry")" ;; esac
  done
  latest=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$file" | head -n 1)
  [ "$latest" = "$version" ] || warnings="$warnings
$file: the latest release is '$latest', the program's version $version"
  ;;
*)
  echo "usage: check-data.sh man PAGE | desktop ENTRY | metainfo METAINFO ENTRY VERSION" >&2
  exit 2
  ;;
esac
if [ -n "$warnings" ]; then
  printf "%s\n" "$warnings" | sed "/^$/d"
  exit 1
fi
echo "$file: no warnings"
