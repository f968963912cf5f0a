#!/usr/bin/env bash
# Runs a command in a folder and compares its exit status and its output
# (standard output and error together) with what is expected.
# Usage: expect-output.sh DIR STATUS EXPECTED_FILE COMMAND...
# EXPECTED_FILE and the command's paths are taken from DIR.
set -uo pipefail
dir=$1 status=$2 expected=$3
shift 3
cd "$dir" || exit 1
output=$("$@" 2>&1)
actual=$?
if ! diff -u "$expected" <(printf '%s\n' "$output"); then
  echo "the output differs from $expected (- expected, + output)"
  exit 1
fi
if [ "$actual" -ne "$status" ]; then
  echo "exit status $actual, expected $status"
  exit 1
fi
echo "as expected: exit status $status and the output of $expected"
