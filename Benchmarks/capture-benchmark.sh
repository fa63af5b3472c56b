#!/usr/bin/env bash
# Runs CaptureBenchmark on a private 1920x1080 Xvfb: capture.sh [build folder] [benchmark flags…]
set -euo pipefail
build=${1:-build/release}
shift || true
source "$(dirname "$0")/private-xvfb.sh"
start_xvfb
trap end_xvfb EXIT
DISPLAY=":$display" "$build/Benchmarks/CaptureBenchmark" "$@"
