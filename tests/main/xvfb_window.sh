#!/bin/bash
# Runs the program on the sample collection in a real X server under a
# Persian locale, waits for its window and keeps a screenshot of the screen.
# Checks the window's place (centred), its colour and its native title.
set -euo pipefail
exe=$1 sample=$2 shot=$3
mkdir -p "$(dirname "$shot")"

if [ "${INSIDE_XVFB:-}" != 1 ]; then
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

cd "$sample"
# A real window on the X server, whatever platform the other tests use.
QT_QPA_PLATFORM=xcb LANG=fa_IR.UTF-8 "$exe" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# The window is centred: (1024 - 867) / 2 = 78, (768 - 671) / 2 = 48. Its
# strip left of the background picture shows the window colour 84,214,251.
expected="srgb(84,214,251)"
for _ in $(seq 1 200); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Tirmovan"'; then
        import -window root "$shot" 2>/dev/null || true
        if [ -s "$shot" ] && [ "$(convert "$shot" -format '%[pixel:p{81,348}]' info:)" = "$expected" ]; then
            geometry=$(xwininfo -root -tree | grep '"Tirmovan"' | head -1)
            echo "window: $geometry"
            echo "$geometry" | grep -q '867x671+78+48' || { echo "window not centred at 867x671+78+48"; exit 1; }
            echo "screenshot: $shot"
            exit 0
        fi
    fi
    sleep 0.1
done
echo "the window did not appear with its colour at its place"
exit 1
