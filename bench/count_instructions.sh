#!/usr/bin/env bash
# Counts the machine instructions of one pass of each loop of bench_vm_interp under callgrind,
# ours and Lua's, so changes can be judged on a busy machine where times jump about.
# Usage: bench/count_instructions.sh [BUILD]   (default: build)
set -euo pipefail
build=${1:-build}
bench=$build/bench/bench_vm_interp
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# name, passes of one run (the loops' constants in vm_interp.cpp)
loops=("ScriptInterpreter 100000" "LuaInterpreter 100000" "ScriptStrings 100000" "LuaStrings 100000"
       "ScriptArrays 102400" "LuaArrays 102400" "BuiltinCalls 100000")
for l in "${loops[@]}"; do
  set -- $l
  valgrind --tool=callgrind --callgrind-out-file="$out/$1.cg" --toggle-collect='*run_script*' \
    --toggle-collect='*run_lua*' "$bench" --benchmark_filter="^BM_$1\$" --benchmark_min_time=0.001 \
    --benchmark_repetitions=1 --ratio_turns=0 >/dev/null 2>&1 &
done
wait
for l in "${loops[@]}"; do
  set -- $l
  total=$(callgrind_annotate "$out/$1.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  # Two runs are collected: the checked one and the single timed iteration.
  printf '%-18s %8.0f instructions per pass\n' "$1" "$(echo "$total / 2 / $2" | bc -l)"
done
