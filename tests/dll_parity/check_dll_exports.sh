#!/bin/sh
# Usage: check_dll_exports.sh OBJDUMP DLL
#
# Quarnel.dll must export exactly one name, Jpeg_EncodeStart (undecorated), and must run on a
# plain Windows: it may import no MinGW runtime DLL (libgcc_s*, libstdc++*, libwinpthread*).
set -u
objdump=$1
dll=$2

[ -f "$dll" ] || { echo "missing $dll" >&2; exit 1; }
headers=$("$objdump" -p "$dll") || { echo "$objdump -p $dll failed" >&2; exit 1; }

# The export names are the "[ n] name" lines after the "[Ordinal/Name Pointer] Table" heading.
exports=$(printf '%s\n' "$headers" | awk '
    /\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
    inTable && /^[ \t]*\[[ 0-9]+\] / { sub(/^[ \t]*\[[ 0-9]+\] /, ""); print; next }
    inTable { inTable = 0 }')
if [ "$exports" != "Jpeg_EncodeStart" ]; then
    echo "Quarnel.dll must export exactly Jpeg_EncodeStart; it exports:" >&2
    printf '%s\n' "${exports:-(nothing)}" >&2
    exit 1
fi

imports=$(printf '%s\n' "$headers" | sed -n 's/^[ \t]*DLL Name:[ \t]*//p')
runtime=$(printf '%s\n' "$imports" | grep -i -E '^(libgcc_s|libstdc\+\+|libwinpthread)')
if [ -n "$runtime" ]; then
    echo "Quarnel.dll depends on MinGW runtime DLLs:" >&2
    printf '%s\n' "$runtime" >&2
    exit 1
fi
echo "Quarnel.dll exports Jpeg_EncodeStart only and imports:" $imports
