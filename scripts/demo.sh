#!/usr/bin/env bash
# Sets up and builds, then runs the whole flow of a release against the
# local release service: init, login, validate, publish (twice), promote,
# rollout, rollback and revert.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

vesk="$root/build/vesk"
work=$(mktemp -d /tmp/vesk-demo.XXXXXX)
svc=""
cleanup() {
  [ -n "$svc" ] && kill "$svc" 2>/dev/null && wait "$svc" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The service's key lives only in this run; vesk reads it from a pipe.
key="vsk_demo$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
VESK_SERVICE_KEY="$key" "$root/build/vesk-service" --port 0 --data "$work/service-data" >"$work/service.log" 2>&1 &
svc=$!
for _ in $(seq 100); do
  grep -q '^listening on ' "$work/service.log" 2>/dev/null && break
  sleep 0.1
done
url=$(sed -n 's/^listening on \(http[^ ]*\).*/\1/p' "$work/service.log" | head -n1)
[ -n "$url" ] || { cat "$work/service.log" >&2; echo "demo: the service did not start" >&2; exit 1; }

step() {
  printf '\n\033[1m$ vesk %s\033[0m\n' "$*"
  "$vesk" "$@"
}

mkdir "$work/project"
cp -r "$root/examples/demo/." "$work/project/"
rm "$work/project/vesk.yaml"
cd "$work/project"
export XDG_CONFIG_HOME="$work/config"

step init --app demo --api "$url"
cat vesk.yaml
# The example project carries a runtime configuration for ios; use its
# vesk.yaml, pointed at this service.
sed "s#http://127.0.0.1:8787#$url#" "$root/examples/demo/vesk.yaml" >vesk.yaml

printf '\n\033[1m$ echo $KEY | vesk login --api %s\033[0m\n' "$url"
printf '%s\n' "$key" | "$vesk" login --api "$url"
echo
step validate
step publish --platform ios --channel staging --rollout 50 | tee "$work/publish.out"
release=$(sed -n 's/^published \([^ ]*\) .*/\1/p' "$work/publish.out")
step publish --platform ios --channel staging
step publish --platform android --channel staging
step promote "$release" --channel prod --rollout 10
step rollout --platform ios --channel prod --pct 50
step rollback --platform ios --channel staging
step revert --platform ios --channel prod --yes

printf '\n\033[1mservice log\033[0m\n'
cat "$work/service.log"
