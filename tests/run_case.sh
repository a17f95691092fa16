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
#   sorted          compare the output sorted (parallel loops print in any order)
#   expected.status the exit status (0 when absent)
#   stdin           used as standard input instead of /dev/null
#   long            a run of minutes in the sanitizer build: skipped there
#                   (status 77) when DUOMARK_SANITIZED is set
# Every PostScript document the run wrote (whatever its name) is rendered by
# Ghostscript on its page and cropped to its bounding box, and the marks it
# makes must lie inside that box; a non-zero status or any "Error" in the
# output of Ghostscript fails the case.
set -u
case_dir=$1; prog=$2; driver=$3; libdir=$4
if [ -f "$case_dir/long" ] && [ -n "${DUOMARK_SANITIZED:-}" ]; then
  echo "long case: skipped in the sanitizer build"; exit 77
fi
prog=$(realpath "$prog"); driver=$(realpath "$driver")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The checking scripts several cases share (superposition per chain), for
# the cases that name them, then the case's own files.
for check in "$(dirname "$0")"/checks/*.py; do
  grep -rqsF "$(basename "$check")" "$case_dir" && cp "$check" "$work"/
done
cp -r "$case_dir"/. "$work"/
cd "$work" || exit 2
[ -f driver ] && prog=$driver
# Scripts a case runs start the same program by this name.
export DUOMARK_PROGRAM=$prog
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
gsrun() {  # options... -- file: runs Ghostscript, fails on a status or an "Error"
  local log rc
  log=$(gs -q -dSAFER -dBATCH -dNOPAUSE "$@" 2>&1 < /dev/null)
  rc=$?
  if [ $rc -ne 0 ] || printf '%s' "$log" | grep -q Error; then
    printf '%s\n' "$log"; return 1
  fi
  printf '%s\n' "$log"
}
# The bounding box a document gives in its header (empty when it has none,
# for example a document never closed, whose header still says "(atend)").
declared_box() {
  sed -n '1,12{s/^%%BoundingBox: *\(-\{0,1\}[0-9][0-9]* -\{0,1\}[0-9][0-9]* -\{0,1\}[0-9][0-9]* -\{0,1\}[0-9][0-9]*\) *$/\1/p}' "$1" | head -1
}
# Renders a document three times: on its page, cropped to its bounding box,
# and on a large page shifted by 1000 points whose marks the bbox device
# measures, so that nothing drawn may lie outside the box the document gives.
render() {  # file
  local log box drawn
  log=$(gsrun -sDEVICE=nullpage "$1") || { echo "Ghostscript fails on $1:"; printf '%s\n' "$log"; return 1; }
  log=$(gsrun -sDEVICE=nullpage -dEPSCrop "$1") || { echo "Ghostscript fails on $1 cropped to its box:"; printf '%s\n' "$log"; return 1; }
  box=$(declared_box "$1")
  [ -n "$box" ] || return 0
  log=$(gsrun -sDEVICE=bbox -r144 -dDEVICEWIDTHPOINTS=4000 -dDEVICEHEIGHTPOINTS=4000 -dFIXEDMEDIA \
        -c "1000 1000 translate" -f "$1") || { echo "Ghostscript fails on $1 (bbox):"; printf '%s\n' "$log"; return 1; }
  drawn=$(printf '%s\n' "$log" | sed -n 's/^%%HiResBoundingBox: //p' | head -1)
  [ -n "$drawn" ] || return 0
  # Nothing drawn gives an empty box; the tolerance is one device pixel
  # (144 dpi), to which the measured box is rounded.
  if ! awk -v b="$box" -v d="$drawn" 'BEGIN {
      split(b, B, " "); split(d, D, " ");
      for (i = 1; i <= 4; i++) D[i] -= 1000;
      if (D[3] - D[1] <= 0 && D[4] - D[2] <= 0) exit 0;
      t = 0.5;
      exit !(D[1] >= B[1] - t && D[2] >= B[2] - t && D[3] <= B[3] + t && D[4] <= B[4] + t) }'; then
    echo "$1 draws outside its bounding box $box: marks cover $drawn (shifted by 1000)"; return 1
  fi
}
# Every document the run wrote (any file that begins as PostScript).
while IFS= read -r -d '' ps; do
  head -c 4 "$ps" | grep -q '^%!PS' || continue
  if ! command -v gs >/dev/null 2>&1; then
    echo "gs not found: cannot render $ps (tools/setup.sh installs ghostscript)"; fail=1; break
  fi
  render "$ps" || fail=1
done < <(find . -type f ! -name 'expected.*' -print0)
exit $fail
