#!/usr/bin/env bash
# Runs N generated sessions of a seed through the test driver, each in a
# scratch copy of the session fixtures. Their output is not compared: a
# session must end cleanly (by "quit" or a fatal message of the program),
# without a crash, a sanitizer report or a hang.
#   usage: run_sessions.sh GENERATOR DRIVER LIBDIR FIXTURES SEED N
set -u
gen=$(realpath "$1"); driver=$(realpath "$2"); libdir=$(realpath "$3"); fixtures=$(realpath "$4"); seed=$5; n=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" "$seed" "$n" "$work" || { echo "cannot generate the sessions"; exit 2; }
# A sanitizer report ends the program with status 70, told from a fatal stop (1).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}exitcode=70"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:exitcode=70"
fail=0
for macro in "$work"/s*.tlx; do
  name=$(basename "$macro" .tlx)
  dir=$work/$name.d
  mkdir "$dir" && cp "$fixtures"/* "$dir"/ && mv "$macro" "$dir"/
  (cd "$dir" && TELVALIB=$libdir TELVAINIT=./$name timeout 300 "$driver" < /dev/null > out 2> err)
  status=$?
  if [ "$status" -gt 1 ] || grep -qE 'Sanitizer|runtime error' "$dir/err"; then
    echo "session $name of seed $seed: status $status (replay: duomark_sessions $seed $n DIR)"
    cat "$dir/$name.tlx"; tail -30 "$dir/err"; fail=1
  fi
  rm -rf "$dir"
done
exit $fail
