# Helpers for the commands scripts/test-vm runs in the guest (sourced there
# from the payload disk).

# wait_until SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# fails when it has not within SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "not within the time: $*"
      return 1
    fi
    sleep 0.2
  done
}

# The rows of a dustlog log (table lines only), without their CR.
rows_of() {
  tr -d '\r' <"$1" | grep -E '^[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}( +[0-9]+){12}$'
}

row_count() {
  [ -e "$1" ] || { echo 0; return; }
  rows_of "$1" | wc -l
}

# at_least N FILE: FILE holds at least N rows.
at_least() {
  [ "$(row_count "$2")" -ge "$1" ]
}

# The same rows as dustpub publishes them: the time as ISO 8601 (the guest's
# zone is UTC) and the twelve values, one row a line.
rows_as_published() {
  rows_of "$1" | awk '{ printf "20%sT%s+00:00", $1, $2; for (i = 3; i <= 14; i++) printf " %s", $i; print "" }'
}

# The state payloads the subscriber received for SENSOR, in the same form:
# the time and the twelve values, without the air-quality figures after them.
received_rows() {
  grep "^dustlog/$1/state " /var/tmp/received | cut -d' ' -f2- |
    sed -E 's/^\{"time":"([^"]*)"/\1/; s/,"[a-z0-9_]+":/ /g; s/\}$//' | cut -d' ' -f1-13
}

# The main process's exit status of a unit and its state, as systemd has them.
unit_status() {
  systemctl show -p ActiveState -p SubState -p ExecMainStatus -p Result "$1" | tr '\n' ' '
}

# Monotonic seconds of the last line of this boot's journal that matches
# PATTERN (grep -E), or nothing; with CURSOR, among the lines after it only.
journal_time() {
  journalctl -b -o short-monotonic --no-pager ${2:+"--after-cursor=$2"} | grep -E "$1" | tail -n 1 |
    sed -E 's/^\[ *([0-9.]+)\].*/\1/'
}

# The cursor of this boot's newest journal entry, for journal_time.
journal_cursor() {
  journalctl -b -n 1 --show-cursor --no-pager -o cat | sed -n 's/^-- cursor: //p'
}

# journal_has PATTERN CURSOR: a line after CURSOR matches (for wait_until).
journal_has() {
  [ -n "$(journal_time "$1" "$2")" ]
}
