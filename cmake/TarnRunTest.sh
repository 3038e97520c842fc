#!/bin/sh
# Starts a test program for CTest, which may run while a build in the same
# folder relinks it (`ctest -R X` by hand during scripts/test's build):
#   TarnRunTest.sh <build folder> <program> [arguments...]
# The linker gives the program its exec bit once it has written it whole, so
# a program without one is being written while a build holds the folder
# (scripts/ninja's lock): the test waits for it, saying so. Without a build
# running it is what a stopped build left, and the test fails saying so.
folder=$1
program=$2
shift 2
building() { ! flock -n "$folder/.ninja_lock" true 2>/dev/null; }
if [ ! -x "$program" ] && building; then
    echo "Waiting for $program, which the build running in $folder is writing." >&2
    while [ ! -x "$program" ] && building; do sleep 0.2; done
fi
if [ ! -x "$program" ]; then
    echo "$program is not a whole program (a build stopped while linking it?): build it again." >&2
    exit 1
fi
exec "$program" "$@"
