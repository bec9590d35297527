#!/usr/bin/env bash
# The benchmark: every figure the client reports beside the truth it should show and beside
# curl and iperf3, each row taken inside one sandbox run (tests/world/sandbox.sh). Needs root.
#
# Usage: bench/run.sh BUILD_DIR
#   BENCH_RAW=DIR keeps the raw files there
#   BENCH_DEEP=0  leaves out the whole diagnosis (about four minutes), and with it the deep
#                 inspection's rhythm and the cost of a whole run
# Prints the table and writes bench/results.json, bench/results.md and bench/results.svg.
set -euo pipefail

BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly BENCH_DIR REPO_ROOT=$BENCH_DIR/..
BUILD=$(cd "${1:?Uso: bench/run.sh BUILD_DIR}" && pwd)
readonly BUILD CLIENT=$BUILD/quorvane-cli
readonly BENCH_DEEP=${BENCH_DEEP:-1}
readonly RATES=(10mbit 100mbit 1000mbit none)
readonly PING_DELAYS_MS=(0 10 50)
readonly QUICK_CHECK_DELAY_MS=200
# The long-distance link: 20 ms each way through the delay line, idle, lossy, and with a deep
# queue filled by Reno senders (the host's BBR keeps queues nearly empty).
readonly WAN_DELAY_MS=20 WAN_RATE=100mbit WAN_LOSSES=(1 2 5)
# On the lossy line every tool moves data for the speed tests' own 8 s: at a 40 ms round trip the
# senders' start-up weighs too much on 3 s. The rates there spread from run to run: at 1 %, the
# row with a goal, three runs and their medians.
readonly WAN_TRANSFER_SECONDS=8
readonly WAN_QUEUE_RATE=20mbit WAN_QUEUE_MS=200
# How long curl and iperf3 move data each way (bench/inside.sh reads it too).
export BENCH_TRANSFER_SECONDS=4
readonly TRANSFER_SECONDS=$BENCH_TRANSFER_SECONDS

# BENCH_RAW=DIR keeps every raw file of the run there (reports, curl and iperf3 output, samples).
if [[ -n ${BENCH_RAW:-} ]]; then
  RAW=$BENCH_RAW
  mkdir -p "$RAW"
else
  RAW=$(mktemp -d /tmp/qv-bench.XXXXXX)
  trap 'rm -rf "$RAW"' EXIT
fi
readonly RAW

say() { echo "bench: $*" >&2; }

"$REPO_ROOT/tests/world/sandbox.sh" --check || { say "o sandbox não pode ser criado aqui (precisa de root)"; exit 1; }

sandbox() {  # out dir name, sandbox options..., --, inside.sh arguments after the out dir
  local dir=$RAW/$1
  shift
  mkdir -p "$dir"
  local options=()
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  local kind=$1
  shift
  say "$(basename "$dir")"
  "$REPO_ROOT/tests/world/sandbox.sh" --world-server "$BUILD/tools/world_server" --reports-dir "$dir/world" \
    --timeout 600 "${options[@]}" -- "$BENCH_DIR/inside.sh" "$kind" "$dir" "$CLIENT" "$@" 2>"$dir/sandbox.log" ||
    say "$(basename "$dir"): o sandbox terminou com status $? (veja $dir/sandbox.log)"
}

# A body that keeps the link busy for the transfer time; unlimited, about two seconds of a few Gbit/s.
uploadBytes() {  # rate[, seconds]
  case $1 in
    none) echo 2000000000 ;;
    *mbit) echo $((${1%mbit} * 1000000 * ${2:-$TRANSFER_SECONDS} / 8)) ;;
  esac
}

# From 1 Gbit/s up, the figures hang on how busy the machine's two cores are: three runs, medians.
repeatsOf() { [[ $1 == none || $1 == 1000mbit ]] && echo 3 || echo 1; }
for rate in "${RATES[@]}"; do
  for repeat in $(seq "$(repeatsOf "$rate")"); do
    sandbox "throughput-$rate-$repeat" --rate "$rate" --short-speedtest --world-exec "iperf3 --server" -- \
      throughput "$(uploadBytes "$rate")"
  done
done
for delay in "${PING_DELAYS_MS[@]}"; do
  sandbox "latency-$delay-1" --rate none --short-speedtest --world-arg "--ping-delay-ms=$delay" -- latency
done
sandbox wan-idle-1 --delay "$WAN_DELAY_MS" --rate none --short-speedtest -- latency
for loss in "${WAN_LOSSES[@]}"; do
  for repeat in $(seq "$( ((loss == 1)) && echo 3 || echo 1)"); do
    BENCH_TRANSFER_SECONDS=$WAN_TRANSFER_SECONDS sandbox "wan-loss-$loss-$repeat" --delay "$WAN_DELAY_MS" \
      --loss "$loss" --rate "$WAN_RATE" --speedtest-phases "2,$WAN_TRANSFER_SECONDS,$WAN_TRANSFER_SECONDS" \
      --world-exec "iperf3 --server" -- throughput "$(uploadBytes "$WAN_RATE" "$WAN_TRANSFER_SECONDS")"
  done
done
sandbox wan-queue-1 --congestion reno --delay "$WAN_DELAY_MS" --rate "$WAN_QUEUE_RATE" --queue "$WAN_QUEUE_MS" \
  --speedtest-phases 2,8,8 -- loaded
sandbox phases-1 --rate none --scenario services-slow --world-arg "--slow-ms=$QUICK_CHECK_DELAY_MS" -- phases
if ((BENCH_DEEP)); then
  sandbox whole-1 --short-speedtest -- whole
fi

say "exec até o banner"
mkdir -p "$RAW/banner"
hyperfine -N --warmup 10 --runs 100 --export-json "$RAW/banner/hyperfine.json" "$CLIENT --help" "curl --help" \
  >/dev/null 2>"$RAW/banner/hyperfine.log"

"$BENCH_DIR/report.py" "$RAW" "$BENCH_DIR" --ping-delays "${PING_DELAYS_MS[*]}" \
  --quick-check-delay "$QUICK_CHECK_DELAY_MS" --wan "$WAN_DELAY_MS ${WAN_RATE%mbit} ${WAN_LOSSES[*]}" \
  --wan-queue "${WAN_QUEUE_RATE%mbit} $WAN_QUEUE_MS"
