#!/usr/bin/env bash
# One set of measurements, run inside the sandbox's client namespace (tests/world/sandbox.sh), so
# that the client and the tools it is compared with cross the same link in the same run.
#
# Usage: inside.sh KIND OUT_DIR CLIENT [UPLOAD_BYTES]
#   throughput  curl and iperf3 each way, then the company speed test (step 4) and the public one (6)
#   latency     curl's time to the first byte of the latency probe and the phases of the exchange
#               step 4 times before it starts, then step 4
#   phases      curl on every quick-check address at once, then the quick check (step 3)
#   loaded      the company speed test (step 4), then the public one (6), each beside a ping of the
#               far end every 200 ms through the same queue (NAME.pings) and a capture of every TCP
#               packet's headers on the client's link (NAME.pcap)
#   whole       a whole diagnosis
# Each measured command leaves NAME.json (bench/measure.py) in OUT_DIR, curl its timers in
# NAME.curl.json, iperf3 its report in NAME.iperf3.json, and the client its report in NAME/.
set -euo pipefail

readonly KIND=$1 OUT=$2 CLIENT=$3 UPLOAD_BYTES=${4:-0}
BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly BENCH_DIR
readonly MEASURE=$BENCH_DIR/measure.py
readonly SPEEDTEST_URL=https://api.kavrelo.example/api/v1/speedtest
readonly IPERF_SERVER=192.168.77.1
readonly TRANSFER_SECONDS=${BENCH_TRANSFER_SECONDS:-4}
readonly LATENCY_PROBES=20
readonly TRACE_URL=https://api.kavrelo.example TRACE_WARMUP_URL=https://www.kavrelo.example
readonly TRACE_PROBES=5

say() { echo "bench: $*" >&2; }

measured() {  # name, command...
  local name=$1 status=0
  shift
  "$MEASURE" "$OUT/$name.json" -- "$@" || status=$?
  ((status == 0)) || say "$name terminou com status $status"
  return "$status"
}

client() {  # name, client options...
  local name=$1
  shift
  mkdir -p "$OUT/$name"
  "$MEASURE" "$OUT/$name.json" --cwd "$OUT/$name" -- "$CLIENT" --no-wait "$@" >"$OUT/$name/stdout.txt" \
    2>"$OUT/$name/stderr.txt" || say "$name terminou com status $?"
}

# A download cut by --max-time ends with status 28; its timers are still written.
curlTimed() {  # name, curl options...
  local name=$1
  shift
  measured "$name" curl -sS --max-time 60 -o /dev/null -w '%{json}\n' "$@" >"$OUT/$name.curl.json" || true
}

# The iperf3 server starts with the sandbox: the first test is tried until it is listening.
iperf() {  # name, iperf3 options...
  local name=$1
  shift
  for _ in $(seq 50); do
    measured "$name" iperf3 -c "$IPERF_SERVER" -t "$TRANSFER_SECONDS" -J --logfile "$OUT/$name.iperf3.json" "$@" &&
      return 0
    rm -f "$OUT/$name.iperf3.json"
    sleep 0.1
  done
  say "o servidor iperf3 não respondeu"
}

throughput() {
  local body="$OUT/upload.bin"
  truncate -s "$UPLOAD_BYTES" "$body"
  curlTimed curl-download --max-time "$TRANSFER_SECONDS" "$SPEEDTEST_URL?phase=download"
  # A body of known size answered once the server has read all of it: its rate is the receiver's.
  curlTimed curl-upload -X POST -H 'Content-Type: application/octet-stream' -T "$body" "$SPEEDTEST_URL?phase=upload"
  rm -f "$body"
  iperf iperf3-download --reverse
  iperf iperf3-upload
  client company --steps=4
  client public --steps=6
}

latency() {
  local urls=("$SPEEDTEST_URL?phase=ping")
  for _ in $(seq 2 "$LATENCY_PROBES"); do urls+=(-o /dev/null "$SPEEDTEST_URL?phase=ping"); done
  # One connection for every probe, as the client's latency phase keeps one: back to back, and
  # paced four a second as the client sends its probes.
  curlTimed curl-ping "${urls[@]}"
  curlTimed curl-ping-paced --rate 4/s "${urls[@]}"
  # The exchange the company speed test times before it starts, alone on a quiet link. Each curl
  # process first asks another host, so that the timed exchange finds TLS set up in the process, as
  # the client's finds it after its earlier exchanges, and still resolves its name and connects.
  for _ in $(seq "$TRACE_PROBES"); do
    curl -sS --max-time 10 -w '%{json}\n' -o /dev/null "$TRACE_WARMUP_URL" -o /dev/null "$TRACE_URL" \
      >>"$OUT/curl-trace.curl.json" || true
  done
  client company --steps=4
}

phases() {
  local urls=()
  "$CLIENT" --help >/dev/null  # the binary's pages are in the cache before anything is timed
  # Every quick-check address but the sanity check, all at once in one process, as the client asks them.
  while read -r url; do urls+=(-o /dev/null "$url"); done < <(awk -F'"' '/"url":/ && !/sanity_check/ { print $4 }' \
    "$BENCH_DIR/../src/config/installation.json")
  curlTimed curl-phases --parallel --parallel-immediate --parallel-max 50 --max-time 20 "${urls[@]:2}"
  # And one after the other, each in a process of its own: the phases of a quiet machine.
  for ((i = 2; i < ${#urls[@]}; i += 3)); do
    curl -sS --max-time 20 -o /dev/null -w '%{json}\n' "${urls[i]}" >>"$OUT/curl-phases-serial.curl.json" || true
  done
  client quick --steps=3
}

# The far end of the sandbox's link, beyond its delay line and queue.
readonly FAR_END=192.168.77.1

# Captures the headers of every TCP packet on the client's link until stopped; returns once the
# capture listens.
capture() {  # pcap file
  local link
  link=$(ip -o route show default | awk '{ print $5; exit }')
  tcpdump -i "$link" -nn -s 128 -w "$1" tcp 2>"$1.log" &
  for _ in $(seq 50); do
    grep -q "listening on" "$1.log" 2>/dev/null && return 0
    sleep 0.1
  done
  say "a captura em $link não começou (veja $1.log)"
}

loaded() {
  local name
  for name in company public; do
    ping -D -i 0.2 "$FAR_END" >"$OUT/$name.pings" &
    local pinger=$!
    capture "$OUT/$name.pcap"
    local capturer=$!
    client "$name" "--steps=$([[ $name == company ]] && echo 4 || echo 6)"
    kill "$pinger" 2>/dev/null || true
    kill -INT "$capturer" 2>/dev/null || true
    wait "$pinger" "$capturer" || true
  done
}

whole() {
  client whole
}

"$KIND"
