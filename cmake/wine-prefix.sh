#!/bin/sh
# Usage: wine-prefix.sh start|stop PREFIX
# start: create the Wine prefix if it does not exist yet (no installer dialogs)
#        and keep its wineserver running, so that each test's wine calls do not
#        pay for starting one.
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
        # wineboot reports failure when it cannot set up the 32-bit side (no
        # wine32 installed); the 64-bit prefix is complete all the same.
        wineboot -i || [ -f "$WINEPREFIX/system.reg" ]
        # Let the server wineboot started (and its services) end first.
        wineserver -w
    fi
    # Fails when this prefix's server already runs persistently: that is fine.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    # Start the prefix's services now, detached from the test's pipes: a
    # service started by a test's first wine call would inherit its standard
    # output and keep the pipe open after the test's program has ended.
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
    ;;
stop)
    wineserver -k || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
