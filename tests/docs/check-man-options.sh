#!/usr/bin/env bash
# Checks that a manual page describes exactly the long options the program's
# --help lists, so that neither is changed without the other.
# Usage: check-man-options.sh PAGE PROGRAM [EMULATOR...]: PROGRAM --help is run
# (under the emulator, in a cross build).
set -euo pipefail
page=$1
shift
program=$1
shift
help=$("$@" "$program" --help)

# In --help, the options are the first words of the lines that start with one.
from_help=$(sed -n 's/^ *\(-[a-zA-Z],\)\?\(--[a-z][a-z-]*\).*/\2/p' <<<"$help" | sort -u)
# In the page, the tag lines after .TP or .TQ; groff writes a dash as \-.
from_page=$(sed 's/\\-/-/g' "$page" | awk 'tag { print; tag = 0 } /^\.T[PQ]/ { tag = 1 }' |
  grep -o -- '--[a-z][a-z-]*' | sort -u)
if [ "$from_help" != "$from_page" ]; then
  diff <(echo "$from_help") <(echo "$from_page") | sed 's/^</only in --help:/; s/^>/only in the page:/' | grep only
  exit 1
fi
echo "$page: the options of $(basename "$program") --help: $(tr '\n' ' ' <<<"$from_help")"
