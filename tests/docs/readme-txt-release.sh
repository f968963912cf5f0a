#!/usr/bin/env bash
# The README.txt of the Windows release, made from docs/windows.md as
# scripts/package-windows makes it, must read right in Notepad and keep every
# heading of the page.
# Usage: readme-txt-release.sh SOURCE_DIR
set -euo pipefail
cd "$1"
text=$(mktemp)
trap 'rm -f "$text"' EXIT
scripts/readme-txt docs/windows.md >"$text"
tests/docs/check-readme-txt "$text" docs/windows.md
echo "README.txt from docs/windows.md: $(wc -l <"$text") lines, plain text"
