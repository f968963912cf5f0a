#!/usr/bin/env bash
# check-readme-txt must pass a good README.txt and catch each fault that
# Notepad or a reader would trip over, one fault at a time.
# Usage: readme-txt-checker.sh SOURCE_DIR
set -uo pipefail
cd "$1/tests/docs" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
good=readme-txt/sample.txt
page=readme-txt/sample.md

if ! ./check-readme-txt "$good" "$page"; then
  echo "FAILED: the good text was not passed"
  failures=$((failures + 1))
fi

# MESSAGE, then a command that turns the good text (stdin) into a bad one.
catches() {
  local message=$1
  shift
  "$@" <"$good" >"$work/bad.txt"
  ./check-readme-txt "$work/bad.txt" "$page" >"$work/out"
  local status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$message" "$work/out"; then
    echo "FAILED: $* should give '$message', gave status $status: $(cat "$work/out")"
    failures=$((failures + 1))
  fi
}
add() { cat; printf '%b' "$1"; }
catches 'ends with LF alone' add 'a line with a bare line end\n'
catches 'the last line has no line end' add 'a last line without one'
catches '80 characters, 80 or more' add "$(printf '%080d' 0)\r\n"
catches 'a character outside printable ASCII' add 'PM2.5 in \xb5g/m3\r\n'
catches 'a character outside printable ASCII' add 'a\ttab\r\n'
catches 'a table row' add '| a | b |\r\n'
catches 'Markdown left: ```' add '```\r\n'
catches 'Markdown left: **' add 'some **bold** text\r\n'
catches 'Markdown left: ](' add 'a [link](page.md)\r\n'
catches 'Markdown left: ## ' add '## Heading\r\n'
catches 'names a section it does not have: "Nowhere"' add 'see the section "Nowhere".\r\n'
catches 'names a section it does not have: "Gone"' add 'as told, see "Gone"\r\n'
catches 'names a section it does not have: "Missing Part"' add 'as the Missing Part\r\nsection says\r\n'
catches 'has no heading "Links" of' sed '/^Links\r$/,/^-*\r$/d'

[ "$failures" -eq 0 ] || exit 1
echo "check-readme-txt: the good text passed, every fault caught"
