#!/bin/sh
# Starts the control panel in a fresh root with the given TARN_SIM_CARDS
# and lets it run for a few seconds: it passes when the program is still
# running when the timeout ends it, and fails on a crash or an early exit.
program="$1"
root=$(mktemp -d) || exit 1
trap 'rm -rf "$root"' EXIT
TARN_ROOT="$root" TARN_SIM_CARDS="$2" TARN_SIM_STATE_DIR= timeout 4 "$program"
status=$?
if [ "$status" -ne 124 ]; then
    echo "the control panel ended early with status $status" >&2
    exit 1
fi
