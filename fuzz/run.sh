#!/usr/bin/env bash
# Runs fuzz targets for a number of seconds each and prints one line of figures per target:
# executions, executions per second, and the coverage of libFuzzer's last line (cov: edges,
# ft: features). Usage: fuzz/run.sh <build dir> <seconds> [target...]   (default: every target)
# Seeds come from the test fixtures and fuzz/seeds/; fuzz/regressions/<target>/ holds inputs
# that once failed and runs first. A failing input is kept in <build dir>/fuzz-findings/.
# The client's own log lines are left out (-close_fd_mask=2); libFuzzer's output, the
# sanitizers' reports and a broken invariant's message still reach the log.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
fixtures=$source_dir/tests/fixtures

all_targets=(report_file presenter status_page version_answer address_answer upload_answer
  ping_output traceroute_output routes dns_servers system_metrics
  ookla_config ookla_servers url version_compare
  http_answer body_cut vpn_addresses resolved_dns command_line)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The fixture files that seed each target.
fixture_seeds() {
  case $1 in
    report_file | presenter | body_cut) echo "$fixtures"/report/*.json "$fixtures"/analysis/*.json ;;
    ping_output) echo "$fixtures"/nethealth/ping/* ;;
    traceroute_output) echo "$fixtures"/nethealth/traceroute/* ;;
    routes) echo "$fixtures"/nethealth/routes/* "$fixtures"/nethealth/proc_net_route/* ;;
    dns_servers) echo "$fixtures"/nethealth/resolv/* ;;
  esac
}

# A fixture tree as one input of the system_metrics target: path, line feed, contents, NUL.
tree_seed() {
  (cd "$1" && find . -type f ! -name README.md | sort | while read -r file; do
    printf '%s\n' "${file#./}"
    cat "$file"
    printf '\0'
  done)
}

passed=0
failed=0
for target in "${targets[@]}"; do
  seeds=$build/fuzz-seeds/$target
  corpus=$build/fuzz-corpus/$target
  findings=$build/fuzz-findings/$target
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus" "$findings"
  for file in $(fixture_seeds "$target"); do cp "$file" "$seeds/"; done
  [ -d "$source_dir/fuzz/seeds/$target" ] && cp "$source_dir/fuzz/seeds/$target"/* "$seeds/"
  if [ "$target" = system_metrics ]; then
    for tree in "$fixtures"/sysmetrics/*/; do tree_seed "$tree" >"$seeds/$(basename "$tree")"; done
  fi
  dirs=("$corpus" "$seeds")
  [ -d "$source_dir/fuzz/regressions/$target" ] && dirs+=("$source_dir/fuzz/regressions/$target")
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048 -close_fd_mask=2
    -artifact_prefix="$findings/")
  case $target in
    report_file | presenter | status_page | version_answer | address_answer | upload_answer | ookla_servers | body_cut)
      options+=(-dict="$source_dir/fuzz/json.dict") ;;
    http_answer) options+=(-dict="$source_dir/fuzz/http.dict") ;;
    resolved_dns) options+=(-dict="$source_dir/fuzz/dbus.dict") ;;
  esac
  # A report or a status page of 64 KiB, beyond any real one (7 to 40 KB): each input stays
  # within a bound of time and memory.
  case $target in
    report_file | presenter | status_page) options+=(-max_len=65536) ;;
  esac
  # system_metrics starts the collectors' five threads at every input, and with ASan's quarantine
  # of 256 MiB every thread gets fresh pages: a smaller one makes it run half again as fast.
  asan_options=${ASAN_OPTIONS:-}
  [ "$target" = system_metrics ] && asan_options=${asan_options:+$asan_options:}quarantine_size_mb=16
  log=$build/fuzz-$target.log
  if ASAN_OPTIONS=$asan_options nice -n 19 "$build/fuzz/fuzz_$target" "${options[@]}" "${dirs[@]}" >"$log" 2>&1; then
    outcome="no finding"
    passed=$((passed + 1))
  else
    outcome="FINDING (see $log and $findings)"
    failed=$((failed + 1))
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || true)
  printf '%-18s %12s executions in %ss (%s/s), %s, corpus %s inputs: %s\n' "$target" "${runs:-?}" "$seconds" \
    "${rate:-?}" "${coverage:-cov: ? ft: ?}" "$(find "$corpus" -type f | wc -l)" "$outcome"
done
# The closing count, as a test runner's: one target with a finding fails the smoke.
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
