#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs every
# harness: first over its committed corpus (fuzz/corpus/<harness>/: seeds and inputs that once crashed),
# then fuzzing for the given seconds (default 60) each. JOBS harnesses run at once (default: the processor
# count). Inputs that reach new code are kept in build/fuzz/corpus/<harness>/, logs in build/fuzz/logs/;
# an input that crashes, leaks or times out is written to build/fuzz/artifacts/ and the script fails.
# Prints the executions of each harness.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${JOBS:-$(nproc)}
. scripts/lib/packages.sh
ensure_packages cmake ninja-build clang libclang-rt-14-dev libsimde-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${jobs}" >/dev/null

out=build/fuzz
mkdir -p "${out}/corpus" "${out}/logs" "${out}/artifacts"
# Each harness: replay its corpus, then fuzz. Inputs stay small: every harness reads its calls from a few
# hundred bytes.
run_harness() {
  local name=$1 program=$2 seeds=fuzz/corpus/$1 log=${out}/logs/$1.log
  local opts=(-max_len=1024 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
    "-artifact_prefix=${out}/artifacts/${name}-")
  mkdir -p "${out}/corpus/${name}"
  : >"${log}"
  if [ -d "${seeds}" ] && ! "${program}" "${opts[@]}" -runs=0 "${seeds}" >>"${log}" 2>&1; then
    echo "${name}: FAILED on its committed corpus (see ${log})"
    return 1
  fi
  local dirs=("${out}/corpus/${name}")
  [ -d "${seeds}" ] && dirs+=("${seeds}")
  if ! "${program}" "${opts[@]}" -max_total_time="${seconds}" "${dirs[@]}" >>"${log}" 2>&1; then
    echo "${name}: FAILED while fuzzing (see ${log}; inputs in ${out}/artifacts/)"
    return 1
  fi
  local runs
  runs=$(grep 'stat::number_of_executed_units' "${log}" | tail -1 | awk '{print $2}')
  echo "${name}: ${runs} executions in ${seconds} s, no report"
}

names=()
rm -f "${out}"/logs/*.passed
while read -r name program; do
  [ -z "${name}" ] && continue
  while [ "$(jobs -rp | wc -l)" -ge "${jobs}" ]; do sleep 1; done
  { run_harness "${name}" "${program}" && touch "${out}/logs/${name}.passed"; } &
  names+=("${name}")
done <"${out}/fuzzers.txt"
wait
status=0
for name in "${names[@]}"; do
  [ -f "${out}/logs/${name}.passed" ] || status=1
done
exit ${status}
