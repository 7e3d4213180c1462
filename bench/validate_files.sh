#!/usr/bin/env bash
# Times `vesk validate` on two releases against a baseline measured in the
# same run, with warm caches, and prints the ratios and peak memory:
#   (a) one 1 GiB file (scanned and hashed, no definition): against
#       `openssl dgst -sha256` of the same file. Target: at least 0.95 of
#       OpenSSL's speed, peak memory under 10 MiB.
#   (b) 1000 generated definitions of 2-5 KB: against `cat` of the same
#       files. Target: within 3 times the time of reading them.
#
# usage: bench/validate_files.sh [path/to/vesk] [repetitions]
# Builds nothing; VESK_BENCH_DIR picks the scratch folder (default: mktemp).
set -euo pipefail

vesk=$(realpath "${1:-build/vesk}")
reps=${2:-5}
[[ -x $vesk ]] || { echo "no vesk binary at $vesk (build it first)" >&2; exit 1; }
command -v openssl >/dev/null || { echo "openssl is needed for the baseline" >&2; exit 1; }

work=$(mktemp -d "${VESK_BENCH_DIR:-${TMPDIR:-/tmp}}/vesk-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# medians FN1 FN2: runs each function once to warm up, then both in turn
# $reps times (turn by turn, so a change in the machine's load hits both),
# and prints the median wall time of each in milliseconds.
medians() {
  "$1" >/dev/null 2>&1
  "$2" >/dev/null 2>&1
  local t1=() t2=() i s m e
  for ((i = 0; i < reps; i++)); do
    s=$EPOCHREALTIME
    "$1" >/dev/null 2>&1
    m=$EPOCHREALTIME
    "$2" >/dev/null 2>&1
    e=$EPOCHREALTIME
    t1+=("$(awk -v a="$s" -v b="$m" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
    t2+=("$(awk -v a="$m" -v b="$e" 'BEGIN { printf "%.3f", (b - a) * 1000 }')")
  done
  echo "$(median "${t1[@]}") $(median "${t2[@]}")"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# peak_kib CMD...: the largest resident set of one run of CMD, in KiB.
peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    cat "$work/rss"
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

must_pass() {
  if ! "$vesk" validate --file "$1" >/dev/null 2>"$work/err"; then
    echo "vesk validate failed on $1:" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

config() {
  printf 'api: http://127.0.0.1:8787\napp: bench\nplatforms:\n    ios:\n        assets: ota/ios\n' >"$1/vesk.yaml"
}

# (a) One 1 GiB file.
big="$work/big"
mkdir -p "$big/ota/ios/media"
config "$big"
head -c $((1 << 30)) /dev/urandom >"$big/ota/ios/media/video.bin"
must_pass "$big/vesk.yaml"
a_base_run() { openssl dgst -sha256 "$big/ota/ios/media/video.bin"; }
a_vesk_run() { "$vesk" validate --file "$big/vesk.yaml"; }
read -r a_base a_vesk < <(medians a_base_run a_vesk_run)
a_rss=$(peak_kib "$vesk" validate --file "$big/vesk.yaml")
rm -f "$big/ota/ios/media/video.bin"

# (b) 1000 definitions of 2-5 KB each.
defs="$work/defs"
mkdir -p "$defs/ota/ios"
config "$defs"
python3 - "$defs/ota/ios" <<'EOF'
import json, os, random, sys
root = sys.argv[1]
rnd = random.Random(7)
leaves = [
    lambda i: {"type": "text", "key": f"feed.card.line{i}", "fallback": "Hi {first_name}, " + "new rooms and gifts are waiting for you today. " * rnd.randint(1, 2), "style": rnd.choice(["title", "headline", "body", "caption"]), "maxLines": rnd.randint(1, 4), "color": {"token": rnd.choice(["primary", "onSurface", "onSurfaceVariant"])}},
    lambda i: {"type": "userAvatar", "size": 40},
    lambda i: {"type": "button", "style": rnd.choice(["primary", "secondary", "text"]), "label": {"key": f"feed.card.cta{i}", "fallback": "Open the rewards page"}, "action": {"type": "deeplink", "url": f"trov://rewards/item-{i}?source=feed"}},
    lambda i: {"type": "badge", "text": {"key": "badge.hot", "fallback": "Hot"}, "color": {"token": "accent"}},
    lambda i: {"type": "room", "id": f"room_{rnd.randint(1, 99999)}", "showJoin": True},
    lambda i: {"type": "gift", "id": f"gift-{rnd.randint(1, 999)}", "showPrice": True},
    lambda i: {"type": "community", "id": f"club-{rnd.randint(1, 999)}", "showJoin": False},
    lambda i: {"type": "spacer", "height": 8},
]
# The scan takes at most 1000 files, so the release is definitions only.
count = 1000
sizes = []
for n in range(count):
    kind = "popups" if n % 5 == 0 else "cards"
    ident = f"item-{n:04d}"
    target = rnd.randint(2048, 4700)
    doc = {"schema": 1, "id": ident, "audience": rnd.choice(["all", "targeted"]),
           "start": "2026-11-08T00:00:00+05:30", "end": "2026-12-31T23:59:59Z"}
    if kind == "cards":
        doc.update({"placement": {"tabs": ["discover", "following"], "position": rnd.randint(0, 50)},
                    "dismissible": True, "tap": {"type": "web", "url": "https://example.com/promo"}})
    else:
        doc.update({"priority": rnd.randint(0, 9), "closeButton": True})
    rows = []
    body = {"type": "vstack", "spacing": 8, "padding": 16, "cornerRadius": 12,
            "background": {"token": "surface"}, "children": rows}
    doc["body"] = body
    i = 0
    while len(json.dumps(doc, indent=2)) < target and i < 36:
        row = {"type": "hstack", "spacing": 4, "children": [leaves[rnd.randrange(len(leaves))](i)]}
        rows.append(row if i % 3 == 0 else row["children"][0])
        i += 1
    text = json.dumps(doc, indent=2)
    sizes.append(len(text))
    os.makedirs(f"{root}/sdui/{kind}", exist_ok=True)
    open(f"{root}/sdui/{kind}/{ident}.json", "w").write(text)
print(f"generated {count} definitions, {min(sizes)}-{max(sizes)} bytes, {sum(sizes) // 1024} KiB in all")
EOF
must_pass "$defs/vesk.yaml"
files=("$defs"/ota/ios/sdui/*/*.json)
b_base_run() { cat "${files[@]}"; }
b_vesk_run() { "$vesk" validate --file "$defs/vesk.yaml"; }
read -r b_base b_vesk < <(medians b_base_run b_vesk_run)
b_rss=$(peak_kib "$vesk" validate --file "$defs/vesk.yaml")

awk -v ab="$a_base" -v av="$a_vesk" -v ar="$a_rss" -v bb="$b_base" -v bv="$b_vesk" -v br="$b_rss" -v n="${#files[@]}" -v reps="$reps" 'BEGIN {
  printf "medians of %d runs, warm caches\n", reps
  sa = ab / av
  printf "(a) 1 GiB file: openssl dgst %.1f ms, vesk validate %.1f ms: %.3f of OpenSSL speed (target >= 0.95) %s\n", ab, av, sa, (sa >= 0.95 ? "ok" : "MISSED")
  printf "    peak memory %.1f MiB (target < 10 MiB) %s\n", ar / 1024, (ar < 10240 ? "ok" : "MISSED")
  rb = bv / bb
  printf "(b) %d definitions: cat %.1f ms, vesk validate %.1f ms: %.2f times (target <= 3) %s\n", n, bb, bv, rb, (rb <= 3 ? "ok" : "MISSED")
  printf "    peak memory %.1f MiB\n", br / 1024
}'
