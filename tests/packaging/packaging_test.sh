#!/usr/bin/env bash
# shellcheck disable=SC2015  # pass never fails, so "check && pass || fail" is an if-else
# The Debian package's manual page and bash completion, held against the client itself: every
# option of its usage listing is documented and completed, the completion offers the step
# numbers and report files, and the manual page renders without warnings.
# Usage: packaging_test.sh CLIENT PACKAGING_DIR
set -euo pipefail

client=$1
dir=$2
passed=0
failed=0
fail() {
  echo "FALHOU: $*"
  failed=$((failed + 1))
}
pass() { passed=$((passed + 1)); }

# The completion function as bash calls it: COMP_WORDS split the way bash splits them.
compopt() { :; }
# shellcheck source=/dev/null
source "$dir/quorvane-cli.bash"
completions() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quorvane_cli
  echo "${COMPREPLY[*]}"
}
# Usage: expectCompletion EXPECTED WORD...
expectCompletion() {
  local expected=$1 got
  shift
  got=$(completions "$@")
  [[ $got == "$expected" ]] && pass || fail "completação de '$*': '$got', esperado '$expected'"
}

options=$("$client" -h 2>&1 >/dev/null | sed -n 's/^  -\([a-z-]*\).*/\1/p')
[[ $(wc -w <<<"$options") -ge 6 ]] || fail "a listagem de uso não tem as opções: $options"
offered=" $(completions quorvane-cli --) "
for option in $options help; do
  grep -qF -- "\\-\\-${option//-/\\-}" "$dir/quorvane-cli.1" && pass || fail "página de manual sem --$option"
  [[ $offered == *" --$option "* || $offered == *" --$option= "* ]] && pass || fail "completação sem --$option"
done

expectCompletion "--steps=" quorvane-cli --st
expectCompletion "--force-update" quorvane-cli --no-wait --f
expectCompletion "0 1 2 3 4 5 6 7" quorvane-cli --steps = ""
expectCompletion "2,5,0 2,5,1 2,5,2 2,5,3 2,5,4 2,5,5 2,5,6 2,5,7" quorvane-cli --steps = 2,5,
expectCompletion "3" quorvane-cli -steps 3
expectCompletion "" quorvane-cli --steps = 8
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
touch "$reports/report-1.json"
expectCompletion "$reports/report-1.json" quorvane-cli --upload-report = "$reports/rep"
expectCompletion "$reports/report-1.json" quorvane-cli -upload-report "$reports/rep"

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dir/quorvane-cli.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] && pass || fail "avisos ao formatar a página de manual: $warnings"
fi

echo "$passed passed, $failed failed"
((failed == 0))
