#!/usr/bin/env bash
# Start-up cost of the HTTP library. vesk loads libcurl only when a command
# first talks to the service; this times `vesk version` as built against the
# same command with libcurl (and everything it pulls in) loaded at start, as
# a build linked against it would, and prints the ratio. With strace at
# hand it also checks that `vesk version` and `vesk validate` never open
# libcurl.
#
# usage: bench/startup.sh [path/to/vesk] [repetitions]
set -euo pipefail

vesk=$(realpath "${1:-build/vesk}")
reps=${2:-200}
[[ -x $vesk ]] || { echo "no vesk binary at $vesk (build it first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'api: https://api.vesk.dev\napp: demo\nplatforms: {}\n' >"$work/vesk.yaml"

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

lazy() { "$vesk" version; }
eager() { LD_PRELOAD=libcurl.so.4 "$vesk" version; }

# Turn by turn, so that a change in the machine's load hits both.
lazy >/dev/null; eager >/dev/null
t1=() t2=()
for ((i = 0; i < reps; i++)); do
  s=$EPOCHREALTIME; lazy >/dev/null; m=$EPOCHREALTIME; eager >/dev/null; e=$EPOCHREALTIME
  t1+=("$(awk -v a="$s" -v b="$m" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
  t2+=("$(awk -v a="$m" -v b="$e" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
done
a=$(median "${t1[@]}") b=$(median "${t2[@]}")
echo "vesk version, libcurl loaded on demand: ${a} ms (median of $reps)"
echo "vesk version, libcurl loaded at start:  ${b} ms"
awk -v a="$a" -v b="$b" 'BEGIN { printf "saved per run: %.1f ms (%.1fx faster)\n", b - a, b / a }'

if command -v strace >/dev/null; then
  for cmd in "version" "validate --file $work/vesk.yaml"; do
    # shellcheck disable=SC2086
    if strace -f -e trace=openat "$vesk" $cmd 2>&1 >/dev/null | grep -q libcurl; then
      echo "FAIL: vesk $cmd opens libcurl" >&2
      exit 1
    fi
  done
  echo "vesk version and vesk validate never open libcurl"
fi
