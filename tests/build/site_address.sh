#!/bin/bash
# The site address setting as CMake checks it when it configures: values that
# would break a C string literal, a layout text or a web address stop the
# configuration with a clear message; a good value reaches the link label's
# layout, the report's layout and the version block's CompanyName.
# Usage: site_address.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

message="is not a web address without scheme"
bad_values=('www.example.org"; x' 'a;b' 'example.org|x' 'example org' '' 'http://example.org'
            'example.org/' '/example.org' 'example..org' 'صفحه.example')
i=0
for value in "${bad_values[@]}"; do
    i=$((i + 1))
    out=$(cmake -S "$src" -B "$work/bad$i" "-DSITE_ADDRESS=$value" 2>&1)
    status=$?
    if [ $status -eq 0 ]; then
        fail "configuring with SITE_ADDRESS='$value' succeeded"
    elif ! grep -q "$message" <<<"$out"; then
        fail "configuring with SITE_ADDRESS='$value' failed without the message:"; echo "$out" | tail -5
    fi
done

# A good value with a path: configure, then build the version block alone.
good=www.example-site.org/fa
build="$work/good"
if ! cmake -S "$src" -B "$build" "-DSITE_ADDRESS=$good" >"$work/good.log" 2>&1; then
    fail "configuring with SITE_ADDRESS='$good' failed"; tail -20 "$work/good.log"
else
    for layout in main/TFORM1.json report/TFORM3.json; do
        grep -q "\"Caption\": \"$good\"" "$build/$layout" || fail "$layout does not caption the site address $good"
    done
    if ! cmake --build "$build" --target tirmovan_version >>"$work/good.log" 2>&1; then
        fail "building the version block failed"; tail -20 "$work/good.log"
    else
        object=$(find "$build/resources/version" -name 'Version.cpp.o' | head -1)
        note=$(objcopy -O binary --only-section=.note.tirmovan.version "$object" /dev/stdout | tr -d '\0')
        grep -qx "CompanyName=example-site.org" <<<"$note" ||
            { fail "the version block's CompanyName is not example-site.org:"; echo "$note"; }
    fi
fi
rm -rf "$work"
[ $failures -eq 0 ] && echo "all site address checks passed"
exit $((failures > 0))
