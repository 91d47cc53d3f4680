#!/bin/bash
# The Debian package as a user gets it. From the build tree:
#  - builds the package with CPack into a scratch folder;
#  - checks its control fields (name, version, the run-time dependencies the
#    program needs, installable here, and nothing that only builds or tests),
#    its contents (every file where it belongs, owned by root, the collection
#    read-only for users), lintian (no error), the desktop entry
#    (desktop-file-validate) and the AppStream metadata (appstreamcli);
#  - installs it with dpkg into a scratch root (its own dpkg database and log);
#  - starts the program as the desktop entry says (its Exec, in its Path) as
#    an unprivileged user under Xvfb, and sees the main window over the
#    installed collection with no message box; the same start in an empty
#    folder must show a box, or the box check proves nothing;
#  - types into the phrase box (which must show it), a text box and the list
#    (which must take no edit: the collection's folder cannot be written);
#  - sees that the run wrote nothing: the package's files are as installed,
#    the collection's folder, the user's home, runtime and temporary folders
#    are as before;
#  - removes the package and sees nothing of it left in the scratch root, and
#    this machine's own dpkg database and log untouched.
# Usage: package_test.sh BUILD_DIR SCREENSHOT_DIR VERSION APP_ID
# Needs root (dpkg gives the files to root); exits 77 (skipped) otherwise.
set -uo pipefail
build=$(cd "$1" && pwd) shots=$2 version=$3 app_id=$4
mkdir -p "$shots"

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: installing a package into a scratch root needs root"
    exit 77
fi

if [ "${INSIDE_XVFB:-}" != 1 ]; then
    work=$(mktemp -d /tmp/tirmovan-package.XXXXXX)
    chmod 755 "$work"
    # The X server's key, readable by the unprivileged user who runs the
    # program. -noreset: the server and the density set on its root window
    # stay when one run's program ends.
    touch "$work/xauth" && chmod 644 "$work/xauth"
    status_before=$(sha256sum /var/lib/dpkg/status)
    log_before=$(stat -c %s /var/log/dpkg.log 2>/dev/null || echo none)
    INSIDE_XVFB=1 WORK=$work xvfb-run -a -f "$work/xauth" -s "-screen 0 1600x1200x24 -noreset" "$0" "$@"
    rc=$?
    # This machine's own package database and log are as they were.
    [ "$(sha256sum /var/lib/dpkg/status)" = "$status_before" ] ||
        { echo "FAIL: /var/lib/dpkg/status changed"; rc=1; }
    [ "$(stat -c %s /var/log/dpkg.log 2>/dev/null || echo none)" = "$log_before" ] ||
        { echo "FAIL: /var/log/dpkg.log changed"; rc=1; }
    [ -e /usr/share/tirmovan ] && { echo "FAIL: /usr/share/tirmovan exists on this machine"; rc=1; }
    rm -rf "$work"
    exit $rc
fi

work=$WORK
chmod 644 "$XAUTHORITY"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() {
    [ $failures -eq 0 ] && echo "all package checks passed"
    exit $((failures > 0))
}

# ---- Build -----------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack failed"
    finish
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "not one package: ${debs[*]}"; finish; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "tirmovan_${version}_${arch}.deb" ] || fail "package file $(basename "$deb")"
echo "package $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

# ---- Control fields ---------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = tirmovan ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Each name, with its versions and alternatives left out.
names=$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/:.*//' -e 's/ //g' | grep -v '^$' | sort -u)
# What the reader uses without linking it: the X11 platform plugin, the
# fonts, xdg-open. (What the programs link is checked below.)
for needed in qt6-qpa-plugins fonts-wine fonts-liberation fonts-farsiweb xdg-utils; do
    grep -qx "$needed" <<<"$names" || fail "Depends lacks $needed"
done
# Nothing that is only for building or testing.
while read -r name; do
    case $name in
    *-dev | cmake | build-essential | pkg-config | libgtest* | libgmock* | libbenchmark* | googletest | xvfb | \
        xauth | openbox | imagemagick | poppler-utils | x11-utils | xdotool | lintian | desktop-file-utils | \
        appstream | clang* | libclang* | sqlite3 | fontconfig)
        fail "Depends names $name, which only builds or tests" ;;
    esac
done <<<"$names"
# Every dependency is met on this machine, where the build and the tests run.
printf 'Source: tirmovan\n\nPackage: tirmovan\nArchitecture: any\n' >"$work/control"
dpkg-checkbuilddeps -d "$depends" "$work/control" || fail "Depends not met here: $depends"

# ---- Contents ---------------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/contents"
icons="16 22 24 32 48 64 128 256"
expected="./usr/bin/Tirmovan ./usr/share/tirmovan/Tirmovan.mdb
./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/doc/tirmovan/copyright ./usr/share/doc/tirmovan/changelog.gz"
for size in $icons; do expected+=" ./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"; done
# mode owner/group size date time path
files=$(awk '$1 !~ /^d/ {print $6}' "$work/contents")
for path in $expected; do
    grep -qxF "$path" <<<"$files" || fail "the package lacks $path"
done
perm() { awk -v p="$1" '$6 == p {print $1}' "$work/contents"; }
programs=
while read -r path; do
    # The programs: commands in /usr/bin, and those the reader starts in
    # /usr/libexec/tirmovan. Every other file is one named above.
    case $path in
    ./usr/bin/* | ./usr/libexec/tirmovan/*)
        programs+=" ${path#.}"
        [ "$(perm "$path")" = "-rwxr-xr-x" ] || fail "$path is $(perm "$path")"
        continue ;;
    esac
    grep -qxF "$path" <<<"$(tr ' ' '\n' <<<"$expected")" || fail "unexpected file in the package: $path"
done <<<"$files"
echo "programs:$programs"
awk '$2 != "root/root" {print "FAIL: not owned by root: " $0}' "$work/contents" | grep . && fail "file owners"
[ "$(perm ./usr/share/tirmovan/Tirmovan.mdb)" = "-rw-r--r--" ] ||
    fail "the collection is $(perm ./usr/share/tirmovan/Tirmovan.mdb), not writable by root alone"

dpkg-deb -x "$deb" "$work/x"
desktop=$work/x/usr/share/applications/$app_id.desktop
cmp -s "$work/x/usr/share/tirmovan/Tirmovan.mdb" "$build/sample/Tirmovan.mdb" ||
    fail "the installed collection is not the sample collection"
for size in $icons; do
    got=$(identify -format '%wx%h %[channels]' "$work/x/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" 2>&1)
    [ "$got" = "${size}x$size srgba" ] || fail "the ${size}px icon is $got"
done
# Each library a program links comes from a package that Depends names.
# The library's file as the loader finds it here, and the package that holds
# it (under /lib or /usr/lib: the same folder since /usr was merged).
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
library_package() {
    local file f
    file=$(ldconfig -p | awk -v so="$1" -v dir="/$multiarch/" '$1 == so && index($NF, dir) {print $NF; exit}')
    [ -n "$file" ] || return
    for f in "$file" "${file#/usr}" "/usr${file#/usr}"; do
        dpkg -S "$f" 2>/dev/null | head -1 | cut -d: -f1 && return
    done
}
for program in $programs; do
    for so in $(readelf -d "$work/x$program" | awk '/\(NEEDED\)/ {gsub(/[][]/, "", $5); print $5}'); do
        package=$(library_package "$so")
        [ -n "$package" ] || { fail "$program links $so, which no package here holds"; continue; }
        grep -qx "$package" <<<"$names" || fail "$program links $so of $package, which Depends lacks"
    done
done
readelf -p .note.tirmovan.version "$work/x/usr/bin/Tirmovan" | tr -d '\n' | grep -qF "FileVersion=$version" ||
    fail "the installed program lost its version block"
gzip -t "$work/x/usr/share/doc/tirmovan/changelog.gz" || fail "changelog.gz"

# ---- Lintian, the desktop entry, the metadata --------------------------------------
lintian --display-info --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
echo "lintian:"
sed 's/^/  /' "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/x/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"
entry() { sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = Tirmovan ] || fail "Name=$(entry 'Name')"
[ -n "$(entry 'Name\[fa\]')" ] || fail "no Persian name"
[ -n "$(entry Comment)" ] && [ -n "$(entry 'Comment\[fa\]')" ] || fail "no comment in English and Persian"
[ -n "$(entry Categories)" ] || fail "no categories"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon=$(entry Icon)"
[ "$(entry Path)" = /usr/share/tirmovan ] || fail "Path=$(entry Path)"

# ---- Installed into a scratch root -------------------------------------------------
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
chmod -R 755 "$root"
scratch_dpkg() { dpkg --root="$root" --log="$work/dpkg.log" --force-depends "$@"; }
scratch_dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i"; finish; }
dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status}\n' tirmovan | grep -q 'install ok installed' ||
    fail "not installed in the scratch root"
find "$root" -path "$root/var" -prune -o -print | sort >"$work/installed"

# The program as the menu starts it: Exec in Path, as an unprivileged user
# with a home and a runtime folder of its own.
exec_line=$(entry Exec) path=$(entry Path)
program=${exec_line%% *}
[ "$program" = "$exec_line" ] || fail "Exec has arguments: $exec_line"
user_home=$work/home runtime=$work/runtime user_tmp=$work/tmp
mkdir -p "$user_home" "$runtime" "$user_tmp"
chown nobody:nogroup "$user_home" "$runtime" "$user_tmp"
chmod 700 "$runtime"
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	96"

# Starts the entry's program in FOLDER; sets pid.
start() {
    (cd "$1" && exec setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$user_home" XDG_RUNTIME_DIR="$runtime" TMPDIR="$user_tmp" \
        DISPLAY="$DISPLAY" XAUTHORITY="$XAUTHORITY" LANG=fa_IR.UTF-8 QT_QPA_PLATFORM=xcb "$program") \
        >>"$work/program.log" 2>&1 &
    pid=$!
}
stop() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
# The program's windows on the screen: "id WIDTHxHEIGHT" a line.
windows() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '/\("Tirmovan" "Tirmovan"\)/ {print $1}'); do
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Map State:/ {mapped = $3 == "IsViewable"} /Width:/ {w = $2} /Height:/ {h = $2}
            END {if (mapped) print id, w "x" h}'
    done
}
# Waits up to 20 seconds for the program to show a window; then lets it paint.
wait_for_window() {
    for _ in $(seq 1 200); do
        [ -n "$(windows)" ] && { sleep 1; return; }
        kill -0 "$pid" 2>/dev/null || return
        sleep 0.1
    done
}

# First the same start where there is no collection: the program must show a
# message box, which the check below then has to see.
mkdir "$work/empty"
start "$work/empty"
wait_for_window
seen=$(windows)
stop
echo "without a collection: windows $(tr '\n' ' ' <<<"$seen")"
grep -v ' 867x671$' <<<"$seen" | grep -q . || fail "no box seen without a collection, so the box check cannot work: $seen"

# The reader as the menu starts it. Returns early, leaving the program to be
# stopped, when its window is not there to be used.
use_the_window() {
    start "$root$path"
    wait_for_window
    seen=$(windows)
    import -window root "$shots/package-window.png"
    echo "windows: $seen; screenshot $shots/package-window.png"
    [ "$(wc -l <<<"$seen")" = 1 ] && grep -q ' 867x671$' <<<"$seen" ||
        { fail "not the main window alone (a box?): $seen"; return; }
    # The collection it opened, and the titles listed from it.
    opened=$(ls -l "/proc/$pid/fd" 2>/dev/null | grep -c "$root$path/Tirmovan.mdb\$")
    [ "$opened" -ge 1 ] || fail "the program does not hold $root$path/Tirmovan.mdb open"
    id=${seen%% *}
    colours=$(import -window "$id" -crop 160x280+652+170 +repage -format %k info: 2>/dev/null)
    [ "${colours:-0}" -ge 8 ] || fail "the list shows no titles ($colours colours)"

    # Edits in the installed collection: the folder cannot be written, so the
    # reader has it read-only and takes no edit. Typing goes first into the
    # phrase box, which has the focus at start and is no part of the
    # collection: it must show the text, or the keys never reach the program.
    # With no window manager the keys go to the window that has the X focus.
    xdotool windowfocus --sync "$id" mousemove --window "$id" 400 60
    sleep 0.3
    n=$(changed_by 160x26+650+452 type --delay 30 abc)
    echo "typed into the phrase box: $n pixels changed"
    [ "$n" -ge 40 ] || fail "typing does not reach the phrase box ($n pixels changed)"
    # The question box: click in it, type; only its caret may change.
    xdotool mousemove --window "$id" 300 240 click 1
    sleep 0.5
    n=$(changed_by 440x80+30+195 type --delay 30 abc)
    echo "typed into the question box: $n pixels changed"
    [ "$n" -lt 60 ] || fail "the question box took an edit ($n pixels changed)"
    # The list: choose the third entry (moving is no edit), then Insert adds
    # no entry and Ctrl+Delete deletes none.
    xdotool mousemove --window "$id" 720 230 click 1
    sleep 0.5
    n=$(changed_by 175x290+645+165 key --delay 300 Insert ctrl+Delete)
    echo "Insert and Ctrl+Delete in the list: $n pixels changed"
    [ "$n" -lt 60 ] || fail "the list took an edit ($n pixels changed)"
    seen=$(windows)
    [ "$(wc -l <<<"$seen")" = 1 ] || fail "a box after the edits: $seen"
    cp "$work/after.png" "$shots/package-window-after-edits.png"
}
# Pixels of the window within WIDTHxHEIGHT+X+Y that change while xdotool does
# the rest of the arguments. Anything but a count (a failed comparison) fails
# both kinds of check.
changed_by() {
    local region=$1 n
    shift
    import -window "$id" "$work/before.png"
    xdotool "$@"
    sleep 0.5
    import -window "$id" "$work/after.png"
    n=$(compare -metric AE -extract "$region" "$work/before.png" "$work/after.png" null: 2>&1)
    if [[ $n =~ ^[0-9.e+]+$ ]]; then awk -v n="$n" 'BEGIN {printf "%d\n", n}'; else echo "unknown ($n)"; fi
}
use_the_window
stop
cat "$work/program.log"

# Nothing written: the package's files as installed, no file added anywhere
# in the scratch root, nothing in the user's home or runtime folder.
out=$(dpkg --root="$root" --verify tirmovan 2>&1)
[ -z "$out" ] || fail "files changed: $out"
find "$root" -path "$root/var" -prune -o -print | sort | diff "$work/installed" - || fail "files added at run time"
left=$(find "$user_home" "$runtime" "$user_tmp" -mindepth 1)
[ -z "$left" ] || fail "the program wrote: $left"

# ---- Removed -----------------------------------------------------------------------
scratch_dpkg --purge tirmovan >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log"; fail "dpkg --purge"; }
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || fail "left after removal: $left"
left=$(find "$root/var/lib/dpkg/info" -name 'tirmovan*')
[ -z "$left" ] || fail "left in the package database: $left"
finish
