#!/usr/bin/env bash
# shellcheck disable=SC2015  # pass never fails, so "check && pass || fail" is an if-else
# What the Makefile sets up: `make run` installs and builds only what the client needs (none of
# the tests' packages, the client's target alone), the build configures without the tests'
# libraries, and `make help` names every target.
# Usage: setup_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
cd "$source_dir"
passed=0
failed=0
fail() {
  echo "FALHOU: $*"
  failed=$((failed + 1))
}
pass() { passed=$((passed + 1)); }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The packages a dry run of a target would install.
packagesOf() { make -n "$1" BUILD_DIR="$scratch/build" | sed -n 's/^missing=$(for p in \(.*\); do .*/\1/p' | tr ' ' '\n'; }
client_packages=$(packagesOf deps)
test_only=$(comm -13 <(sort <<<"$client_packages") <(packagesOf test-deps | sort -u))
[[ -n $test_only ]] && pass || fail "make test-deps não instala pacote algum além dos do cliente"
run_plan=$(make -n run BUILD_DIR="$scratch/build")
for package in $test_only; do
  [[ " $(packagesOf run | tr '\n' ' ') " != *" $package "* ]] && pass || fail "make run instala $package, que só os testes usam"
done
[[ $run_plan == *"--target quorvane-cli quorvane-cli-manpage"* && $run_plan != *"ctest"* ]] && pass ||
  fail "make run não compila só o cliente: $run_plan"

# Without GoogleTest (a machine set up by make run) the build configures, with no test in it.
if cmake -S . -B "$scratch/client-only" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" 2>&1; then
  pass
  targets=$(cmake --build "$scratch/client-only" --target help)
  [[ $targets == *quorvane-cli* && $targets != *test_* && $targets != *world_server* ]] && pass ||
    fail "sem GoogleTest a compilação ainda tem testes ou não tem o cliente"
else
  fail "sem GoogleTest a configuração falha: $(tail -5 "$scratch/configure.log")"
fi

help=$(make -s help)
for target in $(sed -n 's/^\.PHONY: *//; T; :more; /\\$/{N; s/\\\n//; b more}; p' Makefile); do
  [[ $help == *"make $target "* ]] && pass || fail "make help não lista $target"
done

echo "$passed verificações passaram, $failed falharam"
[[ $failed -eq 0 ]]
