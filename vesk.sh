#!/bin/sh
# Vesk: set up, build, test and run on Debian 12.
#   ./vesk.sh run     install what is missing, build, make the demo database on first use, start Vesk
#   ./vesk.sh test    install what is missing, build, run every test
#   ./vesk.sh test --sanitize   the same in a second build tree with AddressSanitizer and UBSan
#   ./vesk.sh bench   build and run the benchmarks
#   ./vesk.sh build   install what is missing and build only
#   ./vesk.sh package build the workstation package vesk_<version>_<arch>.deb into the build tree
set -eu

ROOT=$(cd "$(dirname "$0")" && pwd)
BUILD="${VESK_BUILD_DIR:-$ROOT/build}"

PACKAGES="build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-private-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libgl-dev
  qt6-qpa-plugins
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  libzint-dev libxlsxwriter-dev
  fonts-liberation fonts-dejavu-core
  socat poppler-utils zbar-tools xvfb xdotool python3-openpyxl libqt6sql6-ibase
  lintian"

say() { printf '%s\n' "$*" >&2; }

install_packages() {
    missing=""
    for p in $PACKAGES; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $p"
        fi
    done
    [ -z "$missing" ] && return 0
    say "Installing:$missing"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
            say "Packages are missing ($missing) and this is not root: run as root once."; exit 1
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y $missing
}

build() {
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CMAKE_EXTRA
    fi
    cmake --build "$BUILD" -j "$(nproc)"
}

CMAKE_EXTRA=""
# The sanitizer build: its own tree; libfbclient's and the engine's own leaks are suppressed.
use_sanitizers() {
    BUILD="${VESK_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
    CMAKE_EXTRA="-DVESK_SANITIZE=ON"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$ROOT/tools/sanitize/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="suppressions=$ROOT/tools/sanitize/ubsan.supp:print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
}

data_dir() { printf '%s\n' "${XDG_DATA_HOME:-$HOME/.local/share}/vesk"; }
config_file() { printf '%s\n' "${XDG_CONFIG_HOME:-$HOME/.config}/vesk/connections.ini"; }

run() {
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
        say "Vesk needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)."
        exit 2
    fi
    data=$(data_dir)
    cfg=$(config_file)
    mkdir -p "$data"
    # One Vesk per data directory: a second start would meet the open database and take over the
    # first one's simulated scale.
    exec 9>"$data/vesk.run.lock"
    if ! flock -n 9; then
        say "Vesk je već pokrenut na ovoj bazi podataka."
        exit 1
    fi
    # First use: the embedded demo database and the settings that point at it. Settings that point
    # at the default demo database get it made again when it was deleted.
    if [ ! -f "$data/vesk.fdb" ] && { [ ! -f "$cfg" ] || grep -qx "Database=$data/vesk.fdb" "$cfg"; }; then
        rm -f "$data/vesk.fdb.admin"
        "$BUILD/tools/initdb/vesk-initdb" --demo "$data/vesk.fdb"
    fi
    if [ ! -f "$cfg" ]; then
        mkdir -p "$(dirname "$cfg")"
        umask 077
        cat > "$cfg" <<INI
[T_QUOZ]
Database=$data/vesk.fdb
User_Name=SYSDBA
Password=
RoleName=
SQLDialect=3
IsolationLevel=ReadCommitted
WaitOnLocks=True
CommitRetain=False
ServerCharSet=UTF8

[SerialPorts]
1=$data/scale
INI
        chmod 600 "$cfg"
        say "Connection settings written to $cfg"
    fi
    # The program reads its templates below the directory it starts in.
    workdir="$data/run"
    mkdir -p "$workdir"
    cp -r "$ROOT/templates/." "$workdir/"
    # A simulated scale on port 1, unless a real device is configured there.
    sim=""
    if [ -x "$BUILD/tools/scalesim/vesk-scale-sim" ] && grep -q "^1=$data/scale\$" "$cfg"; then
        "$BUILD/tools/scalesim/vesk-scale-sim" --link "$data/scale" --settle --weight 118.4,121.7,96.2,124.9,109.3 \
            >/dev/null 2>&1 9>&- &
        sim=$!
    fi
    cd "$workdir"
    rc=0
    # Vesk ends cleanly on SIGTERM and SIGINT; the simulator goes with it.
    trap '[ -n "$vesk" ] && kill -TERM "$vesk" 2>/dev/null' TERM INT
    vesk=""
    "$BUILD/Vesk" 9>&- &
    vesk=$!
    while :; do
        wait "$vesk" && rc=0 || rc=$?
        kill -0 "$vesk" 2>/dev/null || break
    done
    [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
    exit $rc
}

cmd="${1:-}"
case "$cmd" in
    run)
        # VESK_NO_BUILD=1 starts what is built (tests of this command use it).
        if [ -z "${VESK_NO_BUILD:-}" ]; then
            install_packages
            build
        fi
        run
        ;;
    test)
        [ "${2:-}" = "--sanitize" ] && use_sanitizers
        install_packages
        build
        cd "$BUILD"
        ctest --output-on-failure -j "$(nproc)" --timeout 600
        ;;
    bench)
        install_packages
        build
        # Each benchmark's own report as it runs, then every figure with its ratio of the run together.
        report=$(mktemp)
        failed=""
        for b in "$BUILD"/bench/*/bench_*; do
            [ -x "$b" ] || continue
            name=$(basename "$b")
            say "== $name"
            (set -o pipefail; "$b" | tee "$report.one") || failed="$failed $name"
            sed -n "s/^\(RATE\|RATIO\) /$name \1 /p" "$report.one" >> "$report"
        done
        echo "== figures of this run"
        cat "$report"
        rm -f "$report" "$report.one"
        if [ -n "$failed" ]; then
            say "failed:$failed"
            exit 1
        fi
        ;;
    build)
        install_packages
        build
        ;;
    package)
        install_packages
        build
        cd "$BUILD"
        cpack -G DEB
        say "Package: $(ls "$BUILD"/vesk_*.deb)"
        ;;
    *)
        say "usage: ./vesk.sh run | test [--sanitize] | bench | build | package"
        exit 2
        ;;
esac
