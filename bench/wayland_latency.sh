#!/usr/bin/env bash
# Key latency on Wayland through the remote-desktop portal, from the board's report (a line
# written to the demo build's control stream) to the key's arrival in a native window, on the
# headless rigs of tests/e2e/demo_wayland_e2e.sh. Prints median and p95 per rig:
#   first  the first key of a process (opens the portal session and settles it), one per rig run
#   later  keys once the session is open, one run at a time
# Usage: bench/wayland_latency.sh [build dir] [rig runs] [keys per run]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-10}
export BENCH_ROUNDS=${3:-50}
export DEMO_BIN=$BUILD/bin/padex-config-demo PROBE_BIN=$BUILD/bin/wayland_probe
export CALL_BIN=$BUILD/bin/bench_portal_call

stats() {  # stats <label> < microsecond samples
  sort -n | awk -v label="$1" '{ v[NR] = $1 } END {
    if (NR == 0) { print label ": no samples"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    p = v[int(NR * 0.95 + 0.999)]
    printf "%s: n=%d median %.2f ms, p95 %.2f ms\n", label, NR, m / 1000, p / 1000 }'
}

for rig in kde gnome; do
  out=$(mktemp)
  for _ in $(seq "$RUNS"); do
    bash tests/e2e/demo_wayland_e2e.sh "$rig" bench 2>/dev/null | grep -E '^(first_key|key)_us ' >>"$out" ||
      { echo "$rig: the rig did not run (tools/setup.sh wayland installs it)"; break; }
  done
  grep '^first_key_us ' "$out" | cut -d' ' -f2 | stats "$rig first key"
  grep '^key_us ' "$out" | cut -d' ' -f2 | stats "$rig later keys"
  rm -f "$out"
done

# From the portal backend's call (a runner thread's keyDown) to the key at the window, in a
# process of its own next to the rig's probe: the first key of a process, whose consent GNOME
# asks; the first key of a second process, whose grant is remembered (from the portal's
# version 2; KDE asks none), session start included; later keys of that process.
for rig in kde gnome; do
  out=$(mktemp)
  for _ in $(seq "$RUNS"); do
    bash tests/e2e/demo_wayland_e2e.sh "$rig" bench-call 2>/dev/null |
      grep -E '^(consent_first_call|first_call|call)_us ' >>"$out" ||
      { echo "$rig: the rig did not run"; break; }
  done
  grep '^consent_first_call_us ' "$out" | cut -d' ' -f2 | stats "$rig call: first key, consent asked"
  grep '^first_call_us ' "$out" | cut -d' ' -f2 | stats "$rig call: first key, consent remembered"
  grep '^call_us ' "$out" | cut -d' ' -f2 | stats "$rig call: later keys"
  rm -f "$out"
done
