#!/bin/sh
# Usage: wine-prefix.sh start|stop PREFIX
# start: create the Wine prefix if it does not exist yet (no installer dialogs).
# stop:  stop the wineserver of this prefix only.
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i
    fi
    wineserver -w
    ;;
stop)
    wineserver -k || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
