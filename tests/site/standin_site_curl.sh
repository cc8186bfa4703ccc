#!/bin/sh
# The standin-site program serves what curl can fetch: it prints its web root,
# answers a watch page and a video body, and ends when it is stopped; with
# its token options a token runs out and is refused as asked.
set -eu
program="$1"
log=$(mktemp)
pid=""
trap '[ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }; rm -f "$log"' EXIT
# Starts the program with the options given and sets root to its web root.
start() {
    "$program" "$@" >"$log" 2>&1 &
    pid=$!
    root=""
    for _ in $(seq 1 100); do
        root=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log" | head -n1 || true)
        [ -n "$root" ] && return 0
        sleep 0.1
    done
    echo "no root printed"; cat "$log"; exit 1
}
stop() {
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""
}
video="get_video?video_id=Hq7bT2xLp0A&t=vjVQa03Xg4kLhCq8RzM2nWbPy6TfUoE1sKdJ9Ac5Ge7I%3d"

start
curl -sf --max-time 10 "${root}watch?v=Hq7bT2xLp0A" | grep -q '"video_id": "Hq7bT2xLp0A"'
size=$(curl -sf --max-time 10 -o /dev/null -w '%{size_download}' "${root}${video}")
[ "$size" = 4096 ] || { echo "video body of $size bytes"; exit 1; }
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "${root}nothing-here")
[ "$code" = 404 ] || { echo "status $code for an unknown address"; exit 1; }
served="$root"
stop

start --token-uses 1 --refusal 410
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "${root}${video}")
[ "$code" = 200 ] || { echo "status $code for a fresh token"; exit 1; }
code=$(curl -s --max-time 10 -o /dev/null -w '%{http_code}' "${root}${video}")
[ "$code" = 410 ] || { echo "status $code for a token used up"; exit 1; }
page=$(curl -sf --max-time 10 "${root}watch?v=Hq7bT2xLp0A")
case "$page" in
*'"t": "vjVQa03Xg4kLhCq8RzM2nWbPy6TfUoE1sKdJ9Ac5Ge7I"'*)
    echo "the watch page still hands out the used-up token"; exit 1 ;;
*'"t": "'*) ;;
*) echo "the watch page hands out no token"; exit 1 ;;
esac
stop
if "$program" --token-uses 0 >/dev/null 2>&1; then
    echo "a token good for no request was accepted"; exit 1
fi
echo "standin-site served $served"
