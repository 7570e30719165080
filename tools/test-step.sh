#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test-step.sh LOG LABEL STEP COMMAND...
# One step of `make test`: runs COMMAND with all its output appended to LOG
# and prints one line: the label (the build folder), the step, its time and
# how it went. A failing step prints what failed under that line (each
# failing test's output, or a build's errors) and passes the failure on in
# its exit status. STEPs "configure" and "deps" start the log afresh; STEP
# "ctest" adds the test counts to the line. The line is printed whole at the
# end, so that steps run side by side (make -j) do not mix their lines.
set -u
log=$1
label=$2
step=$3
shift 3
mkdir -p "$(dirname "$log")"
case $step in configure | deps) : >"$log" ;; *) touch "$log" ;; esac
start=$(wc -l <"$log")
t0=$(date +%s)
{
  echo "== $(date -u '+%H:%M:%S') $step: $*"
  "$@"
} >>"$log" 2>&1 </dev/null
rc=$?
seconds=$(($(date +%s) - t0))
if [ $seconds -ge 60 ]; then elapsed="$((seconds / 60)) min $((seconds % 60)) s"; else elapsed="$seconds s"; fi
line() { printf '%-18s %-10s %9s  %s\n' "$label" "$step" "$elapsed" "$1"; }
# This step's part of the log.
part() { tail -n +"$((start + 1))" "$log"; }

summary=
skipped=0
if [ "$step" = ctest ]; then
  # "100% tests passed, 0 tests failed out of 3019", and the skipped ones
  # CTest lists under "The following tests did not run".
  counts=$(part | sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' | tail -n 1)
  skipped=$(part | grep -c ' (Skipped)$')
  if [ -n "$counts" ]; then
    read -r failed total <<<"$counts"
    summary="$((total - failed)) of $total tests passed"
    [ "$skipped" -ne 0 ] && summary="$summary, $skipped of them skipped"
    [ "$failed" -ne 0 ] && summary="$summary, $failed FAILED"
  fi
fi
# A check's verdict is its last line.
[ "$step" = check ] && summary=$(part | tail -n 1)
if [ $rc -eq 0 ]; then
  line "ok${summary:+  $summary}"
  if [ "$skipped" -ne 0 ]; then
    # Which ones, so that a machine without a tool does not pass for a full
    # run; why is on each test's own first line in the log.
    names=$(part | sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' | head -n 6 | tr '\n' ' ')
    [ "$skipped" -gt 6 ] && names="$names... and $((skipped - 6)) more"
    echo "    skipped: $names"
  fi
  exit 0
fi

line "FAILED (status $rc)${summary:+  $summary}; the whole log: $log"
if [ "$step" = ctest ]; then
  # CTest prints a failed test's output right under its result line, up to
  # the next test's line; each is shown here, a long one cut to its end.
  part | awk -v head=45 -v tail=15 -v whole=8 -v named=30 '
    function flush() {
      if (title == "") return
      while (n > 0 && lines[n] ~ /^[[:space:]]*$/) n--
      shown++
      if (shown <= whole) {
        print "---- " title
        for (i = 1; i <= n; i++) {
          if (n > head + tail && i == head + 1) print "    [" n - head - tail " lines left out here; the log has them]"
          if (n <= head + tail || i <= head || i > n - tail) print "    " lines[i]
        }
      } else if (shown <= named) print "---- " title "  (its output is in the log)"
      n = 0; title = ""
    }
    / Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ {
      flush(); inside = 0
      if ($0 ~ / Test +#[0-9]+: / && $0 ~ /\*\*\*/ && $0 !~ /\*\*\*Skipped/) {
        inside = 1; trailer = 0; title = $0
        sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", title); sub(/ \.+ */, "  ", title)
      }
      next
    }
    # GoogleTest'"'"'s frame around the one test a process runs, and its
    # closing list of what failed, which the title already says.
    /^Running main\(\) from / || /^Note: Google Test filter = / || /^\[(==========|----------| RUN      )\]/ { next }
    /^\[  PASSED  \] / || /^\[  FAILED  \] [0-9]+ tests?, listed below/ { trailer = 1 }
    inside && !trailer && !($0 ~ /^[[:space:]]*$/ && lines[n] ~ /^[[:space:]]*$/) { lines[++n] = $0 }
    END {
      flush()
      if (shown > named) print "---- and " shown - named " more failed tests; the log has them"
    }'

  # A failure outside any test (no tests found, a file CTest cannot read).
  [ -z "$summary" ] && part | tail -n 15 | sed 's/^/    /'
else
  # A build's first error with the lines around it; anything else, its end.
  first=$(part | grep -n -E '(error|Error|undefined reference|FAIL)' | head -n 1 | cut -d: -f1)
  if [ -n "$first" ]; then
    part | tail -n +"$((first > 3 ? first - 3 : 1))" | grep -v '^\[ *[0-9]*%\]' | head -n 40 | sed 's/^/    /'
  else
    part | tail -n 25 | sed 's/^/    /'
  fi
fi
exit $rc
