#!/bin/bash
# Runs the program on the sample collection in a real X server with a window
# manager (openbox), in a Persian and a left-to-right locale, at 96, 120 and
# 144 dots per inch (Xft.dpi, which Qt reads), and keeps a screenshot of each.
# Checks, at each density f = dpi / 96:
#  - the window: 867 x 671 times f, centred on the screen;
#  - a few controls, where the screenshot shows them: the link label's
#    window colour begins at x = 279 f (left to right) or ends at x = 371 f
#    (right to left: the label keeps its right edge), the search group's
#    colour fills it, the window colour shows in the strip below the
#    background picture (y = 662 f and down);
#  - what the window manager is told: smallest = largest size = the window's
#    size; and what it then offers: neither resizing, maximising nor moving,
#    but minimising and closing.
# Usage: xvfb_window.sh PROGRAM SAMPLE_FOLDER SCREENSHOT_FOLDER
set -uo pipefail
exe=$1 sample=$2 shots=$3
mkdir -p "$shots"

if [ "${INSIDE_XVFB:-}" != 1 ]; then
    # -noreset: the densities set on the root window stay between the runs.
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "$0" "$@"
fi

failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }
pixel() { convert "$shot" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null; }
# The first x from $1 to $2 on row $3 whose colour is $4.
first_x() {
    local x
    for ((x = $1; x <= $2; x++)); do
        [ "$(pixel "$x" "$3")" = "$4" ] && { echo "$x"; return; }
    done
    echo none
}
# The last x from $1 to $2 on row $3 whose colour is $4.
last_x() {
    local x
    for ((x = $2; x >= $1; x--)); do
        [ "$(pixel "$x" "$3")" = "$4" ] && { echo "$x"; return; }
    done
    echo none
}
near() { [ "$1" != none ] && [ $(($1 - $2)) -le $3 ] && [ $(($2 - $1)) -le $3 ]; }

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

cd "$sample"
for dpi in 96 120 144; do
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    for lang in fa_IR.UTF-8 C.UTF-8; do
        case="$dpi dpi, $lang"
        shot="$shots/window-$dpi-${lang%%_*}.png"
        shot=${shot/C.UTF-8/C}
        QT_QPA_PLATFORM=xcb LANG=$lang "$exe" &
        pid=$!
        id=
        for _ in $(seq 1 200); do
            id=$(xwininfo -root -tree 2>/dev/null | awk '/"Tirmovan": \("Tirmovan"/ {print $1; exit}')
            [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable' && break
            sleep 0.1
        done
        sleep 1  # the first paint
        if [ -z "$id" ]; then
            fail "the window did not appear"
            kill $pid 2>/dev/null; wait $pid 2>/dev/null
            continue
        fi
        import -window root "$shot"
        # The expected size, as Qt rounds the scaled size.
        width=$(( (867 * dpi + 48) / 96 )) height=$(( (671 * dpi + 48) / 96 ))
        info=$(xwininfo -id "$id")
        w=$(awk '/Width:/ {print $2}' <<<"$info") h=$(awk '/Height:/ {print $2}' <<<"$info")
        x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info") y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
        echo "$case: window ${w}x${h}+${x}+${y}, screenshot $shot"
        [ "$w" = "$width" ] && [ "$h" = "$height" ] || fail "window ${w}x${h}, not ${width}x${height}"
        near "$x" $(( (1600 - width) / 2 )) 1 && near "$y" $(( (1200 - height) / 2 )) 1 || fail "window not centred: $x,$y"

        hints=$(xprop -id "$id" WM_NORMAL_HINTS)
        grep -q "minimum size: $width by $height" <<<"$hints" && grep -q "maximum size: $width by $height" <<<"$hints" ||
            fail "size hints: $hints"
        actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
        for no in _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_ACTION_MOVE; do
            grep -q "$no" <<<"$actions" && fail "the window manager offers $no: $actions"
        done
        for yes in _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE; do
            grep -q "$yes" <<<"$actions" || fail "the window manager does not offer $yes: $actions"
        done

        # Controls at their scaled places (window coordinates times dpi / 96).
        s() { echo $(( ($1 * dpi + 48) / 96 )); }
        sky="srgb(84,214,251)"
        if [ "$lang" = C.UTF-8 ]; then
            label=$(first_x $((x + $(s 270))) $((x + $(s 290))) $((y + $(s 655))) "$sky")
            near "$label" $((x + $(s 279))) 2 || fail "the link label starts at x $label, not $((x + $(s 279)))"
        else
            label=$(last_x $((x + $(s 360))) $((x + $(s 380))) $((y + $(s 655))) "$sky")
            near "$label" $((x + $(s 371) - 1)) 2 || fail "the link label ends at x $label, not $((x + $(s 371) - 1))"
        fi
        [ "$(pixel $((x + $(s 660))) $((y + $(s 522))))" = "srgb(187,240,255)" ] || fail "no search group colour at 660,522"
        [ "$(pixel $((x + $(s 40))) $((y + $(s 668))))" = "srgb(84,214,251)" ] || fail "no window colour below the picture"

        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
    done
done
[ $failures -eq 0 ] && echo "all window checks passed"
exit $((failures > 0))
