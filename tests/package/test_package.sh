#!/bin/sh
# The workstation package as a plant installs it: built from the build tree, lintian without an
# error, the runtime Debian packages as its dependencies, unpacked into a scratch root; the installed
# vesk-initdb makes a demo database, the installed Vesk starts under Xvfb (no window manager) from an
# empty directory, takes the login typed through the X server, opens the press with F5, makes a case
# from the keyboard and saves its label from the preview as PDF (the installed template), ends on
# SIGTERM and leaves its log in the user's state directory; the installed vesk-report prints the
# warehouse label from the installed templates to PDF as well.
#   test_package.sh BUILD_DIR VERSION
set -eu
BUILD=$1
VERSION=$2
mkdir -p "$BUILD/test-tmp"
W=$(mktemp -d "$BUILD/test-tmp/package.XXXXXX")
XPID=""
VPID=""
cleanup() {
    [ -n "$VPID" ] && kill "$VPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    rm -rf "$W"
}
trap cleanup EXIT
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
# Waits until the X server gives the keyboard to window $1 (the keys typed next go to it).
wait_focus() {
    n=0
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
        n=$((n + 1)); [ $n -gt 600 ] && fail "window $1 ($2) never got the keyboard"
        sleep 0.1
    done
}

# The package.
(cd "$BUILD" && cpack -G DEB -B "$W/out") > "$W/cpack.log" 2>&1 || { cat "$W/cpack.log"; fail "cpack"; }
ARCH=$(dpkg --print-architecture)
DEB="$W/out/vesk_${VERSION}_${ARCH}.deb"
[ -f "$DEB" ] || { ls "$W/out"; fail "no vesk_${VERSION}_${ARCH}.deb"; }

# lintian: no error.
lintian --fail-on error "$DEB" > "$W/lintian.log" 2>&1 || { cat "$W/lintian.log"; fail "lintian reports errors"; }
if grep -q '^E:' "$W/lintian.log"; then cat "$W/lintian.log"; fail "lintian reports errors"; fi

# Its dependencies: the runtime libraries, no build tools or headers.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libqt6serialport6 libfbclient2 libzint libxlsxwriter qt6-qpa-plugins; do
    printf '%s' "$DEPENDS" | grep -q "$lib" || fail "Depends lacks $lib: $DEPENDS"
done
if printf '%s' "$DEPENDS" | grep -Eq -- '-dev|build-essential|cmake|ninja'; then fail "build tools in Depends: $DEPENDS"; fi

# Unpacked into a scratch root: every part where the package says.
R="$W/root"
dpkg -x "$DEB" "$R"
for f in usr/bin/Vesk usr/bin/vesk-initdb usr/bin/vesk-report usr/bin/vesk-scale-sim usr/lib/vesk/libPondix.so \
         usr/share/vesk/StampaVesk/EtiketaPicking.fr3 usr/share/vesk/stampa usr/share/applications/vesk.desktop \
         usr/share/icons/hicolor/scalable/apps/vesk.svg etc/xdg/vesk/connections.ini \
         usr/share/man/man1/Vesk.1.gz usr/share/man/man1/vesk-initdb.1.gz usr/share/man/man1/vesk-report.1.gz \
         usr/share/man/man1/vesk-scale-sim.1.gz usr/share/doc/vesk/copyright; do
    [ -e "$R/$f" ] || fail "missing /$f"
done
# The system settings file is read by everyone: no password in it.
if grep -Eq '^[[:space:]]*Password[[:space:]]*=[[:space:]]*[^[:space:]]' "$R/etc/xdg/vesk/connections.ini"; then
    fail "a password in /etc/xdg/vesk/connections.ini"
fi
dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles | grep -qx /etc/xdg/vesk/connections.ini || fail "not a conffile"
export LD_LIBRARY_PATH="$R/usr/lib/vesk"

# A demo database made with the installed tool; the administrator's password kept beside it.
"$R/usr/bin/vesk-initdb" --demo "$W/demo.fdb" > "$W/initdb.log" 2>&1 || { cat "$W/initdb.log"; fail "vesk-initdb --demo"; }
PASSWORD=$(cat "$W/demo.fdb.admin")
[ -n "$PASSWORD" ] || fail "no administrator password"
# The demo's batch 1 being packed and its label set-up of this crop, as a plant has them.
cat > "$W/plant.sql" <<'SQL'
update OD_ETIKETE_GP set BERBA = 2026, BC_ORIGIN = '38', SUPPLIER = '86000011' where AKTIVAN = 1;
update OD_LIST set BC_TYPE = '01', BC_GRADE = '11', BC_PACK_TYPE = '48', STAMPA_BARKODA = 1;
update MG_ZG set STATUS = 30 where ID = 1;
commit;
SQL
isql-fb -q -user SYSDBA -i "$W/plant.sql" "$W/demo.fdb" > "$W/isql.log" 2>&1 || { cat "$W/isql.log"; fail "isql-fb"; }
umask 077
cat > "$W/connections.ini" <<INI
[T_QUOZ]
Database=$W/demo.fdb
INI

# The installed label template printed to PDF by the installed renderer.
cat > "$W/label.json" <<'JSON'
{"frxDBDataset1": [{"INTERNA_KLASA": "A7-KL", "PODSORTA": "VA 2025", "NACIN_BRANJA": "rucno",
  "NACIN_UZGOJA": "navodnjavano", "DATUM": "30.12.2026", "NETOMASA": 212.5, "BARKOD": "200417000123"}]}
JSON
"$R/usr/bin/vesk-report" "$R/usr/share/vesk/StampaVesk/EtiketaPicking.fr3" "$W/label.json" "$W/label.pdf" \
    > "$W/report.log" 2>&1 || { cat "$W/report.log"; fail "vesk-report"; }
TEXT=$(pdftotext "$W/label.pdf" -)
printf '%s' "$TEXT" | grep -q "A7-KL" || fail "label text: $TEXT"
printf '%s' "$TEXT" | grep -q "Neto: 212" || fail "label weight: $TEXT"

# The installed program under Xvfb, without a window manager, started from an empty directory.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3> "$W/display" 2> "$W/xvfb.log" &
XPID=$!
i=0
while [ ! -s "$W/display" ]; do
    i=$((i + 1)); [ $i -gt 600 ] && fail "Xvfb did not start"
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$W/display")"
mkdir -p "$W/start" "$W/state" "$W/runtime"
chmod 700 "$W/runtime"
cd "$W/start"
env QT_QPA_PLATFORM=xcb VESK_CONNECTIONS="$W/connections.ini" XDG_STATE_HOME="$W/state" \
    XDG_RUNTIME_DIR="$W/runtime" "$R/usr/bin/Vesk" > "$W/vesk.out" 2>&1 &
VPID=$!
cd "$W"
LOGIN=$(xdotool search --sync --onlyvisible --name '^Prijava$' 2>/dev/null | head -n1)
[ -n "$LOGIN" ] || { cat "$W/vesk.out"; fail "no login window"; }
xdotool windowfocus --sync "$LOGIN"
xdotool type --delay 20 admin
xdotool key Return
xdotool type --delay 20 "$PASSWORD"
xdotool key Return
MAIN=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vesk - tobacco processing$' | head -n1)
[ -n "$MAIN" ] || { cat "$W/vesk.out"; fail "no main window after the login"; }
LOG="$W/state/vesk/vesk.log"
# F5 opens the press screen (a modal window of its own) without a click.
wait_focus "$MAIN" "the main window"
xdotool key F5
SCREEN=""
i=0
while [ -z "$SCREEN" ]; do
    i=$((i + 1)); [ $i -gt 600 ] && { cat "$W/vesk.out"; fail "F5 opened no screen"; }
    for w in $(xdotool search --onlyvisible --pid "$VPID" 2>/dev/null); do
        name=$(xdotool getwindowname "$w" 2>/dev/null || true)
        case "$name" in "Vesk - tobacco processing"|Prijava|"") ;; *) SCREEN=$name; PRESS=$w ;; esac
    done
    [ -n "$SCREEN" ] || sleep 0.1
done
echo "screen opened: $SCREEN"
wait_focus "$PRESS" "$SCREEN"
# A case from the keyboard: "Nov nalog (F2)", Case No., the date and the gross as proposed, tare and
# net typed, Enter on "Štampa GP ": the label's preview from the installed template, saved as PDF
# with its own key (Ctrl+S), the file named in the file dialog.
xdotool key F2 Return Return Return ctrl+a
xdotool type --delay 20 15
xdotool key Return ctrl+a
xdotool type --delay 20 183.5
xdotool key Return Return
PREVIEW=$(timeout 60 xdotool search --sync --onlyvisible --name '^EtiketaGP.fr3$' | head -n1)
[ -n "$PREVIEW" ] || { cat "$W/vesk.out"; fail "no preview of the case label"; }
wait_focus "$PREVIEW" "the preview"
xdotool key ctrl+s
DIALOG=$(timeout 60 xdotool search --sync --onlyvisible --name '^Snimi kao PDF$' | head -n1)
[ -n "$DIALOG" ] || { cat "$W/vesk.out"; fail "no file dialog for the PDF"; }
wait_focus "$DIALOG" "the file dialog"
xdotool type --delay 10 "$W/case-label.pdf"
xdotool key Return
n=0
until [ -e "$W/case-label.pdf" ]; do
    n=$((n + 1)); [ $n -gt 600 ] && fail "the label was not saved as PDF"
    sleep 0.1
done
# The program ends on SIGTERM only once the file is written (the same thread writes it).
kill -TERM "$VPID"
wait "$VPID" || fail "Vesk did not end cleanly on SIGTERM: $(cat "$W/vesk.out")"
VPID=""
CASE=$(pdftotext "$W/case-label.pdf" -)
printf '%s' "$CASE" | grep -q "Net kg" || fail "case label text: $CASE"
printf '%s' "$CASE" | grep -q "183,5" || fail "case label net: $CASE"
printf '%s' "$CASE" | grep -q "Tare kg" || fail "case label tare: $CASE"
echo "case label: $(printf '%s' "$CASE" | tr '\n' ' ')"

# What the installed program wrote to its log.
[ -f "$LOG" ] || fail "no log at $LOG"
grep -q "	start	Vesk $VERSION, baza $W/demo.fdb" "$LOG" || { cat "$LOG"; fail "no start line"; }
grep -q "	admin	.*	prijava	admin" "$LOG" || { cat "$LOG"; fail "no login line"; }
grep -q "	odjava	admin" "$LOG" || { cat "$LOG"; fail "no logout line"; }
grep -q "	kraj	Vesk $VERSION" "$LOG" || { cat "$LOG"; fail "no end line"; }
if grep -qF "$PASSWORD" "$LOG"; then fail "the password in the log"; fi
echo "package test passed: $DEB"
