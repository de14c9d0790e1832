#!/usr/bin/env bash
# Builds every benchmark of bench/ in the normal (optimised) build, against
# Google Benchmark built optimised (scripts/bench-lib.sh), and runs
# them all in interleaved repetitions (each repetition runs every program once,
# so a busy spell of the machine spreads over all of them), then prints one
# table: for each pair BM_<Case>_Kyr / BM_<Case>_Lib the medians of our time
# and of the paired time, the median of the per-repetition ratios and their
# spread; a benchmark without a pair shows its own time (and its counters),
# a pair its counter `process_cpu_s` (ours/paired) where both sides report it,
# and where it pairs itself inside one run (a counter `ratio` of its time over
# the time it is paired with, and that time as `paired_ms`) those go in the
# paired and ratio columns as a pair's would.
#
#   scripts/bench-all.sh [filter]      only the programs whose name holds filter
#
# Environment: KYR_BUILD_DIR (default build), KYR_BENCH_REPETITIONS (5),
# KYR_BENCH_CPU (a CPU list for taskset, e.g. 7: every program pinned there),
# KYR_JOBS (build jobs, 2), KYR_BENCH_OUT (folder kept for the raw results).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYR_BUILD_DIR:-$here/build}"
reps="${KYR_BENCH_REPETITIONS:-5}"
jobs="${KYR_JOBS:-2}"
filter="${1:-}"

# shellcheck source=config.sh
source "$here/scripts/config.sh"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  mapfile -t args < <(kyr_cmake_args normal)
  cmake -S "$here" -B "$build" "${args[@]}" -DKYR_EXTRAS=ON
elif ! grep -q '^KYR_EXTRAS:BOOL=ON' "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -DKYR_EXTRAS=ON
fi
kyr_use_bench_lib "$here" "$build"

# Each bench/<subsystem>/<name>.cpp is one program, bench_<name>.
mapfile -t names < <(cd "$here/bench" && ls ./*/*.cpp | grep -v '^\./harness/' \
  | sed 's|^.*/||; s|\.cpp$||' | sort | grep -F -- "$filter")
if [[ ${#names[@]} -eq 0 ]]; then
  echo "bench-all: no benchmark matches '$filter'" >&2
  exit 2
fi
targets=(kyr)
for n in "${names[@]}"; do targets+=("bench_$n"); done
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

out="${KYR_BENCH_OUT:-$(mktemp -d)}"
mkdir -p "$out"
pin=()
if [[ -n "${KYR_BENCH_CPU:-}" ]]; then pin=(taskset -c "$KYR_BENCH_CPU"); fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for ((r = 1; r <= reps; ++r)); do
  for n in "${names[@]}"; do
    echo "bench-all: repetition $r/$reps: $n" >&2
    if ! "${pin[@]}" "$build/bench/bench_$n" --benchmark_out="$out/$n.$r.json" \
        --benchmark_out_format=json >"$out/$n.$r.log" 2>&1; then
      echo "bench-all: $n failed in repetition $r (see $out/$n.$r.log)" >&2
    fi
  done
done

python3 - "$out" "$reps" "${names[@]}" <<'EOF'
import json, os, re, statistics, sys

out, reps, names = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

def fmt(ns):
    if ns is None:
        return "-"
    for unit, f in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= f:
            return "%.3g %s" % (ns / f, unit)
    return "%.3g ns" % ns

rows = []
for name in names:
    runs = {}  # benchmark name -> list of (ns, counters) per repetition
    for r in range(1, reps + 1):
        path = os.path.join(out, "%s.%d.json" % (name, r))
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            ns = b["real_time"] * scale.get(b.get("time_unit", "ns"), 1.0)
            counters = {k: v for k, v in b.items() if k not in (
                "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit")
                and isinstance(v, (int, float))}
            # A fixed iteration count is how a case is run, not what it is:
            # a pair whose sides differ only there still pairs.
            runs.setdefault(re.sub(r"/iterations:\d+", "", b["run_name"]), []).append((ns, counters))
    seen = set()
    for bench in runs:
        base, _, rest = bench.partition("/")
        rest = "/" + rest if rest else ""
        if base.endswith("_Kyr") or base.endswith("_Lib"):
            case = base[:-4] + rest
            if case in seen:
                continue
            seen.add(case)
            ours = runs.get(base[:-4] + "_Kyr" + rest, [])
            lib = runs.get(base[:-4] + "_Lib" + rest, [])
            ratios = [o[0] / l[0] for o, l in zip(ours, lib) if l[0] > 0]
            # A pair whose work runs on other threads too reports the whole
            # process's CPU time: its medians, ours / paired.
            cpu = lambda side: [c["process_cpu_s"] for _, c in side if "process_cpu_s" in c]
            note = ("process_cpu_s=%.3g/%.3g" % (statistics.median(cpu(ours)), statistics.median(cpu(lib)))
                    if cpu(ours) and cpu(lib) else "")
            rows.append((name, case[3:] if case.startswith("BM_") else case,
                         statistics.median([o[0] for o in ours]) if ours else None,
                         statistics.median([l[0] for l in lib]) if lib else None,
                         ratios, note))
        else:
            own = runs[bench]
            keys = sorted({k for _, c in own for k in c})
            note = " ".join("%s=%.3g" % (k, statistics.median([c[k] for _, c in own if k in c])) for k in keys)
            paired = [c["paired_ms"] * 1e6 for _, c in own if "paired_ms" in c]
            rows.append((name, bench[3:] if bench.startswith("BM_") else bench,
                         statistics.median([o[0] for o in own]), statistics.median(paired) if paired else None,
                         [c["ratio"] for _, c in own if "ratio" in c], note))

print("\n%-22s %-40s %11s %11s %7s %13s  %s" % ("program", "case", "ours", "paired", "ratio", "ratio range",
                                              "counters"))
print("%-22s %-40s %11s %11s %7s %13s" % ("", "", "(median)", "(median)", "(median)", "(min-max)"))
for prog, case, ours, lib, ratios, note in rows:
    ratio = "%.2f" % statistics.median(ratios) if ratios else "-"
    spread = "%.2f-%.2f" % (min(ratios), max(ratios)) if ratios else ""
    print("%-22s %-40s %11s %11s %7s %13s  %s" % (prog.replace("_bench", ""), case, fmt(ours), fmt(lib), ratio,
                                                   spread, note))
print("\n%d repetitions; raw results in %s" % (reps, out))
EOF
