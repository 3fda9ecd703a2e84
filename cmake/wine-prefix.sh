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

# What a failed start leaves to go on: Wine's own settings, limits and room.
describe_environment() {
    echo "--- Wine could not start in $WINEPREFIX ---" >&2
    env | grep '^WINE' >&2 || true
    wine --version >&2 2>&1 || true
    ulimit -a >&2 || true
    df -h "$WINEPREFIX" /tmp >&2 || true
    ls -la "$WINEPREFIX" >&2 || true
}

# Creates the prefix; a server already bound to this folder (one left behind
# for an earlier folder of the same device and inode, say) is stopped first,
# so that wineboot starts one of its own.
create_prefix() {
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true
    # wineboot reports failure when it cannot set up the 32-bit side (no
    # wine32 installed); the 64-bit prefix is complete all the same.
    wineboot -i || [ -f "$WINEPREFIX/system.reg" ] || return 1
    # Let the server wineboot started (and its services) end first.
    wineserver -w
}

# Keeps the prefix's server running and starts its services, detached from
# the test's pipes: a service started by a test's first wine call would
# inherit its standard output and keep the pipe open after the program ended.
start_services() {
    # Fails when this prefix's server already runs persistently: that is fine.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit 0 </dev/null >/dev/null 2>&1
}

case "$action" in
start)
    if [ -f "$WINEPREFIX/system.reg" ] && start_services; then
        exit 0
    fi
    # No prefix yet, or one Wine cannot start in: make it afresh, twice at most.
    for attempt in 1 2; do
        wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
        if create_prefix && start_services; then
            exit 0
        fi
        describe_environment
    done
    exit 1
    ;;
stop)
    wineserver -k || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
