#!/usr/bin/env bash
# scripts/readme-txt, the converter that makes the Windows release's
# README.txt: a sample page with every rule it applies must come out byte for
# byte as expected, and pages it cannot render faithfully must be refused
# with the reason.
# Usage: readme-txt-converter.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
failed() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if scripts/readme-txt tests/docs/readme-txt/sample.md >"$work/sample.txt"; then
  cmp -s "$work/sample.txt" tests/docs/readme-txt/sample.txt ||
    failed "sample.md: not the expected text: $(diff <(cat -A tests/docs/readme-txt/sample.txt) <(cat -A "$work/sample.txt"))"
else
  failed "sample.md was refused"
fi

# The longest code line that fits: 4 blanks of indentation and 75 characters.
printf '%s\n%075d\n%s\n' '```' 0 '```' >"$work/widest.md"
if scripts/readme-txt "$work/widest.md" >"$work/widest.txt"; then
  [ "$(head -c 81 "$work/widest.txt")" = "    $(printf '%075d' 0)"$'\r' ] ||
    failed "the widest code line came out as: $(cat -A "$work/widest.txt")"
else
  failed "a code line of 79 characters in README.txt was refused"
fi

# MESSAGE, then the page: refused with status 1, the message, and no text.
refuses() {
  local message=$1 page=$work/refused.md
  printf '%b' "$2" >"$page"
  scripts/readme-txt "$page" >"$work/out" 2>"$work/err"
  local status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$message" "$work/err" || [ -s "$work/out" ]; then
    failed "$(printf '%q' "$2"): expected status 1 and '$message', got status $status: $(cat "$work/err")"
  fi
}
refuses 'a character outside ASCII' 'PM2.5 in \xc2\xb5g/m\xc2\xb3\n'
refuses 'a table has no plain-text form' 'Before.\n\n| a | b |\n|---|---|\n'
refuses 'a picture has no plain-text form' 'See ![the chart](chart.png).\n'
refuses 'a line of 80 characters' "\`\`\`\n$(printf '%076d' 0)\n\`\`\`\n"
refuses 'a line of 80 characters' "A word too long: $(printf '%080d' 0)\n"
refuses 'a code block is not closed' '```\ncode\n'
refuses 'a link to a heading the page does not have: #nowhere' '# Title\n\nSee [there](#nowhere).\n'
refuses 'a heading below the third level' '#### Deep\n'

[ "$failures" -eq 0 ] || exit 1
echo "readme-txt: the sample as expected, the widest code line kept, every unfit page refused"
