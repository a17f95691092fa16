#!/usr/bin/env bash
# Runs one end-to-end case: the program starts in a scratch copy of the case
# folder with run.tlx as start-up macro and standard input from /dev/null.
# Standard output is compared with expected.out and every other expected.NAME
# with the file NAME the run wrote.
#   usage: run_case.sh CASEDIR DUOMARK DRIVER LIBDIR
# Files a case may hold besides run.tlx and its expected files:
#   filter.sed      sed script applied to the output and written files before
#                   comparing (masks times and dates)
#   driver          use the test driver, whose table has extra command words
#   release-only    a long run: registered in optimised builds only (tests/CMakeLists.txt)
#   sorted          compare the output sorted (parallel loops print in any order)
#   expected.status the exit status (0 when absent)
#   stdin           used as standard input instead of /dev/null
# Every PostScript file (*.ps) the run wrote is rendered by Ghostscript; a
# non-zero status or any "Error" in its output fails the case.
set -u
case_dir=$1; prog=$2; driver=$3; libdir=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$case_dir"/. "$work"/
cd "$work" || exit 2
[ -f driver ] && prog=$driver
input=/dev/null
[ -f stdin ] && input=stdin
TELVALIB=$libdir TELVAINIT=./run timeout 600 "$prog" < "$input" > actual.out 2> actual.err
status=$?
want_status=0
[ -f expected.status ] && want_status=$(cat expected.status)
fail=0
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"; cat actual.err; fail=1
fi
normalise() {
  if [ -f filter.sed ]; then sed -f filter.sed "$1"; else cat "$1"; fi
}
compare() {  # expected actual
  if [ -f sorted ] && [ "$(basename "$1")" = expected.out ]; then
    diff -u <(sort "$1") <(normalise "$2" | sort) || return 1
  else
    diff -u "$1" <(normalise "$2") || return 1
  fi
}
for exp in expected.*; do
  [ -e "$exp" ] || continue
  name=${exp#expected.}
  [ "$name" = status ] && continue
  actual=$name
  [ "$name" = out ] && actual=actual.out
  if [ ! -f "$actual" ]; then echo "missing output file $name"; fail=1; continue; fi
  compare "$exp" "$actual" || { echo "difference in $name"; fail=1; }
done
render() {  # file
  local log
  log=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage "$1" 2>&1 < /dev/null)
  local rc=$?
  if [ $rc -ne 0 ] || printf '%s' "$log" | grep -q Error; then
    echo "Ghostscript fails on $1 (status $rc):"; printf '%s\n' "$log"; return 1
  fi
}
while IFS= read -r -d '' ps; do
  if ! command -v gs >/dev/null 2>&1; then
    echo "gs not found: cannot render $ps (tools/setup.sh installs ghostscript)"; fail=1; break
  fi
  render "$ps" || fail=1
done < <(find . -name '*.ps' ! -name 'expected.*' -type f -print0)
exit $fail
