#!/usr/bin/env bash
# Where a build's time went, from its .ninja_log: the summed time of compile, precompiled-header
# and link steps, the folders whose compiles cost most, and the slowest steps.
#   Benchmarks/build-time.sh [build folder, default build/release] [rows, default 15]
# For a cold figure, build with ccache off on the cores CI has, e.g.
#   rm -rf build/release && cmake --preset release >/dev/null &&
#   CCACHE_DISABLE=1 taskset -c 0,1 cmake --build --preset release -j2
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
rows=${2:-15}
[ -f "$dir/.ninja_log" ] || { echo "no $dir/.ninja_log: build first" >&2; exit 1; }
exec python3 - "$dir/.ninja_log" "$rows" <<'EOF'
import collections, re, sys
log, rows = sys.argv[1], int(sys.argv[2])
steps, latest = {}, {}
for line in open(log):
    if line.startswith("#"):
        continue
    start, end, _, out, *_ = line.rstrip("\n").split("\t")
    latest[out] = (int(start), int(end))  # the latest run of a step counts
# A step with several outputs is logged once per output: count it once.
runs = collections.defaultdict(list)
for out, run in latest.items():
    runs[run].append(out)
for (start, end), outs in runs.items():
    steps[min(outs, key=len)] = (end - start) / 1000.0
def kind(out):
    if out.endswith(".gch"): return "precompiled header"
    if out.endswith(".o"): return "compile"
    if "_autogen/" in out: return "moc"
    if out.endswith((".a", ".so")) or "." not in out.rsplit("/", 1)[-1]: return "link"
    return "other"
totals, counts, folders = collections.Counter(), collections.Counter(), collections.Counter()
for out, d in steps.items():
    k = kind(out)
    totals[k] += d
    counts[k] += 1
    if k in ("compile", "precompiled header"):
        folders[re.sub(r"/CMakeFiles/.*", "", out)] += d
print(f"{'steps':20} {'seconds':>8} {'count':>6}")
for k, d in totals.most_common():
    print(f"{k:20} {d:8.1f} {counts[k]:6}")
print(f"{'all (summed)':20} {sum(totals.values()):8.1f} {sum(counts.values()):6}\n")
print(f"{'seconds':>8}  folder (compiles)")
for f, d in folders.most_common(rows):
    print(f"{d:8.1f}  {f}")
print(f"\n{'seconds':>8}  slowest steps")
for out, d in sorted(steps.items(), key=lambda s: -s[1])[:rows]:
    print(f"{d:8.1f}  {out}")
EOF
