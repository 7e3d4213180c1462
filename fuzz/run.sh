#!/bin/sh
# Builds the fuzz target of the definition check with libFuzzer and runs it.
#   fuzz/run.sh [runs]      (default 1000000 executions)
# Work files go to $FUZZ_OUT (default build-fuzz/ in the repository root);
# the corpus there grows from run to run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${FUZZ_OUT:-$root/build-fuzz}
runs=${1:-1000000}
mkdir -p "$out/corpus" "$out/big"

bin="$out/validate_fuzz"
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -fsanitize-ignorelist="$here/ignore.txt" \
  -I"$root/src" "$here/validate_fuzz.cpp" \
  "$root"/src/sdui/checker.cpp "$root"/src/sdui/decode.cpp "$root"/src/sdui/definition.cpp \
  "$root"/src/sdui/node.cpp "$root"/src/sdui/patterns.cpp "$root"/src/sdui/problem.cpp \
  "$root"/src/sdui/release.cpp "$root"/src/sdui/rules.cpp "$root"/src/sdui/show.cpp \
  "$root"/src/sdui/value.cpp \
  "$root"/src/base/format.cpp "$root"/src/base/json_read.cpp "$root"/src/base/json_write.cpp "$root"/src/base/rfc3339.cpp \
  "$root"/src/base/url.cpp "$root"/src/base/utf8.cpp \
  -o "$bin"

# repeat TEXT N: TEXT N times.
repeat() { awk -v t="$1" -v n="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", t }'; }

cp "$here"/seeds/*.json "$out/corpus/"
# Deep and large inputs run once on their own; the corpus holds small ones,
# since every byte of an input slows each execution of it.
{ repeat '[' 10001; } > "$out/big/deep-arrays"
{ printf '{"a":'; repeat '[' 9999; repeat ']' 9999; printf '}'; } > "$out/big/deep-limit"
{ repeat '{"a":' 800; } > "$out/corpus/deep-objects"
{ repeat '[' 1000000; } > "$out/big/deeper-arrays"
{ printf '{"schema":1,"id":"a","audience":"all","placement":{"tabs":["discover"],"position":3},'
  printf '"body":{"type":"vstack","children":['
  repeat '{"type":"text","fallback":"{name} and {first_name}","maxLines":2.5,"style":"x","zz":1},' 100000
  printf '{"type":"spacer"}]}}'; } > "$out/big/long-children"
{ printf '{"id":"'; repeat 'x' 5000000; printf '","schema":'; repeat '9' 1000000; printf '}'; } > "$out/big/long-values"

"$bin" "$out"/big/*
"$bin" -runs="$runs" -max_len=${FUZZ_MAX_LEN:-4096} -timeout=10 -print_final_stats=1 "$out/corpus"
