#!/bin/sh
# Usage: run_on_cpu_model.sh QEMU MODEL LEVEL PROGRAM [ARGUMENT...]
#
# Runs a test program under qemu's user-mode emulation of the processor MODEL, whose CPUID
# the library's detection reads, and fails unless the program passes and reports that it
# detected and used LEVEL. An instruction the model lacks ends the program with SIGILL.
set -u
qemu=$1
model=$2
level=$3
shift 3

output=$("$qemu" -cpu "$model" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne 0 ]; then
    echo "run_on_cpu_model: the program failed on $model (status $status)" >&2
    exit 1
fi
case $output in
    *"CPU level: detected $level, active $level"*) ;;
    *)
        echo "run_on_cpu_model: the program did not run at level $level on $model" >&2
        exit 1
        ;;
esac
