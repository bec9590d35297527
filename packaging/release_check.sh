#!/usr/bin/env bash
# Proves the release on a minimal Debian 12 (bookworm), as a user's workstation has it: a system
# made by debootstrap with only the runtime libraries and tools, and nothing of the build. The
# release executable starts there, answers -h and --version, uploads a report to a loopback
# server and runs steps 0 and 1, each with the right exit status, in a network namespace that
# holds only loopback. The Debian package passes lintian, packs again to the same bytes,
# installs, shows its version and manual page, uploads over https with the distribution's
# certificates, and is removed cleanly. Last, an older build in the sandbox network updates
# itself to the release file served by the world server, and then reports the new version.
#
# Usage: release_check.sh WORK_DIR DIST_DIR VERSION WORLD_SERVER OLDER_CLIENT REPORT_FILE
#   WORK_DIR      a folder of the release's build tree (whose package cpack makes again); the
#                 unpacked system is kept there for later runs
#   DIST_DIR      holds quorvane-cli-linux-amd64, its .sha256 and quorvane-cli_VERSION_amd64.deb
#   WORLD_SERVER  tools/world_server of the everyday build (the loopback server and the sandbox's)
#   OLDER_CLIENT  a client built with a version below VERSION
#   REPORT_FILE   a report file for the upload-only run
# Needs root. Exit status 0 when every check passed.
set -euo pipefail

readonly SUITE=bookworm
readonly RUNTIME_PACKAGES=libcurl4,libssl3,libsystemd0,iputils-ping,traceroute,iproute2,ca-certificates,man-db
readonly RELEASE_NAME=quorvane-cli-linux-amd64
readonly INSIDE_PATH=/opt/quorvane/$RELEASE_NAME

say() { echo "release-check: $*" >&2; }
die() {
  say "$*"
  exit 1
}

PASSED=0
FAILURES=0
pass() {
  say "ok: $*"
  PASSED=$((PASSED + 1))
}
fail() {
  say "FALHOU: $*"
  FAILURES=$((FAILURES + 1))
}

# --- inside the empty network namespace (the script calls itself there) -------------------------

# Runs a command in the minimal system (as the user of USERSPEC when set) and compares its exit
# status; the output stays in files for the checks that follow. Usage: check NAME STATUS COMMAND...
check() {
  local name=$1 want=$2 got=0
  shift 2
  chroot ${USERSPEC:+"--userspec=$USERSPEC"} "$ROOT" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    LANG=C.UTF-8 "${ENV_EXTRA[@]}" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" </dev/null || got=$?
  if [[ $got == "$want" ]]; then
    pass "$name (status $got)"
  else
    fail "$name: status $got, esperado $want"
    sed 's/^/  | /' "$OUT/$name.out" "$OUT/$name.err" >&2
  fi
}

# Usage: expectText NAME out|err TEXT
expectText() {
  if grep -qF -- "$3" "$OUT/$1.$2"; then
    pass "$1: $3"
    return
  fi
  fail "$1: a saída ($2) não contém: $3"
  sed 's/^/  | /' "$OUT/$1.$2" >&2
}

# The world server on loopback plays the central server, reached by its name: the first host of
# the world's plan. Usage: startWorld NAME WORLD_FLAGS...
startWorld() {
  local dir="$OUT/$1"
  shift
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "/CN=$CENTRAL" \
    -addext "subjectAltName=DNS:$CENTRAL" -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
  "$WORLD_SERVER" "--reports-dir=$dir" "--cert=$dir/cert.pem" "--key=$dir/key.pem" "--ready-file=$dir/ready" "$@" \
    2>"$dir/world.log" &
  WORLD_PID=$!
  for _ in $(seq 100); do [[ -e $dir/ready ]] && return; sleep 0.1; done
  die "o world server não ficou pronto"
}
stopWorld() {
  kill "$WORLD_PID"
  wait "$WORLD_PID" 2>/dev/null || true
}

insideChecks() {
  ip link set lo up
  mount --make-rprivate /
  mount -t proc proc "$ROOT/proc"
  mount --rbind /dev "$ROOT/dev"
  ENV_EXTRA=()
  USERSPEC=
  CENTRAL=$("$WORLD_SERVER" --print-plan | awk '$1 == "host" { print $3; exit }')
  [[ -n $CENTRAL ]] || die "o plano do world server não nomeia hosts"
  echo "127.0.0.1 $CENTRAL" >>"$ROOT/etc/hosts"

  check help 0 "$INSIDE_PATH" -h
  expectText help err "-upload-report"
  check version 0 "$INSIDE_PATH" --version
  expectText version out "Quorvane Cliente $VERSION"
  check bad-option 2 "$INSIDE_PATH" --opcao-inexistente

  startWorld world-current "--latest-version=$VERSION"
  cp "$REPORT_FILE" "$ROOT/root/relatorio.json"
  ENV_EXTRA=("QUORVANE_SERVER_API=http://$CENTRAL")
  check upload-only 0 "$INSIDE_PATH" --upload-report=/root/relatorio.json
  expectText upload-only out "✅ Relatório recebido"
  check upload-missing-file 1 "$INSIDE_PATH" --upload-report=/root/nao-existe.json
  check steps-0-1 0 sh -c "cd /root && exec $INSIDE_PATH --steps=0,1 --no-wait"
  expectText steps-0-1 out "--- [Etapa 1] Coletando Métricas do Sistema Cliente --- [OK]"
  expectText steps-0-1 out "Diagnóstico Concluído!"
  expectText steps-0-1 err "INFO: A aplicação já está na versão mais recente."
  stopWorld

  cp "$DIST_DIR/quorvane-cli_${VERSION}_amd64.deb" "$ROOT/root/"
  ENV_EXTRA=()
  check dpkg-install 0 dpkg -i "/root/quorvane-cli_${VERSION}_amd64.deb"
  check packaged-version 0 quorvane-cli --version
  expectText packaged-version out "Quorvane Cliente $VERSION"
  check man-page 0 man -w quorvane-cli
  expectText man-page out "/usr/share/man/man1/quorvane-cli.1.gz"
  check completion 0 test -f /usr/share/bash-completion/completions/quorvane-cli

  # Every built-in address is https: the packaged client checks the server against the
  # distribution's certificate store (the package brings it), here holding the loopback server's.
  startWorld world-https "--latest-version=$VERSION"
  cp "$OUT/world-https/cert.pem" "$ROOT/usr/local/share/ca-certificates/release-check.crt"
  check trust-store 0 update-ca-certificates
  ENV_EXTRA=("QUORVANE_SERVER_API=https://$CENTRAL")
  check upload-https 0 quorvane-cli --upload-report=/root/relatorio.json
  expectText upload-https out "✅ Relatório recebido"
  ENV_EXTRA=()
  stopWorld

  # A user of the packaged client told of a mandatory update: the package manager's job.
  startWorld world-newer --latest-version=99999.0.0 --min-version=99999.0.0
  ENV_EXTRA=("QUORVANE_SERVER_API=http://$CENTRAL")
  USERSPEC=65534:65534
  check packaged-update 0 sh -c "cd /tmp && exec quorvane-cli --steps=9 --no-wait"
  expectText packaged-update err "AVISO: Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt)"
  expectText packaged-update out "Diagnóstico Concluído!"
  USERSPEC=
  # Root may write /usr/bin, but the package's file stays as dpkg installed it.
  check packaged-update-root 0 sh -c "cd /tmp && exec quorvane-cli --steps=9 --no-wait"
  expectText packaged-update-root err "AVISO: Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt)"
  check dpkg-verify 0 dpkg --verify quorvane-cli
  ENV_EXTRA=()
  stopWorld

  check dpkg-remove 0 dpkg -r quorvane-cli
  check removed 1 test -e /usr/bin/quorvane-cli

  echo "$PASSED $FAILURES" >"$OUT/inside.counts"
}

if [[ ${1:-} == --inside ]]; then
  ROOT=$2 OUT=$3 VERSION=$4 WORLD_SERVER=$5 REPORT_FILE=$6 DIST_DIR=$7
  insideChecks
  exit 0
fi

# --- outside: the release files, the minimal system, the namespace, the sandbox ---------------

(($# == 6)) || die "uso: $0 WORK_DIR DIST_DIR VERSION WORLD_SERVER OLDER_CLIENT REPORT_FILE"
WORK=$1 DIST_DIR=$(realpath "$2") VERSION=$3 WORLD_SERVER=$(realpath "$4") OLDER_CLIENT=$(realpath "$5")
REPORT_FILE=$(realpath "$6")
[[ $(id -u) == 0 ]] || die "precisa de root (debootstrap, chroot, namespaces)"
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
SECONDS=0

# What the release asks of a workstation: these shared libraries only (glibc's, libcurl4's,
# libssl3's and libsystemd0's), and symbols of glibc 2.35 at most, Ubuntu 22.04's.
for lib in $(readelf -d "$DIST_DIR/$RELEASE_NAME" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  case $lib in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | libcurl.so.4 | libssl.so.3 | libcrypto.so.3 | libsystemd.so.0)
      pass "biblioteca compartilhada $lib"
      ;;
    *) fail "biblioteca compartilhada não permitida: $lib" ;;
  esac
done
newest=$(objdump -T "$DIST_DIR/$RELEASE_NAME" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -1)
if [[ $(printf '%s\n' "$newest" GLIBC_2.35 | sort -V | tail -1) == GLIBC_2.35 ]]; then
  pass "glibc exigida: $newest"
else
  fail "o executável exige $newest; o Ubuntu 22.04 tem a glibc 2.35"
fi

# The digest file in the form the self-update compares: the 64 lower-case hex digits alone.
digest=$(<"$DIST_DIR/$RELEASE_NAME.sha256")
if [[ $(stat -c %s "$DIST_DIR/$RELEASE_NAME.sha256") == 64 && $digest =~ ^[0-9a-f]{64}$ &&
  $digest == "$(sha256sum "$DIST_DIR/$RELEASE_NAME" | cut -c1-64)" ]]; then
  pass "$RELEASE_NAME.sha256"
else
  fail "$RELEASE_NAME.sha256 não tem só os 64 dígitos hexadecimais minúsculos do executável"
fi

# Debian's policy, as lintian checks it: not one error or warning.
if lintian --tag-display-limit 0 --fail-on error,warning "$DIST_DIR/quorvane-cli_${VERSION}_amd64.deb" \
  >"$WORK/lintian.log" 2>&1; then
  pass "lintian"
else
  fail "lintian"
  sed 's/^/  | /' "$WORK/lintian.log" >&2
fi

# Packed again from the same build, with every file's time changed, the package keeps its bytes:
# its times come from SOURCE_DATE_EPOCH, which the Makefile sets to the commit's.
release_build=$(dirname "$WORK")
package=quorvane-cli_${VERSION}_amd64.deb
find "$release_build/quorvane-cli" "$release_build/packaging" -type f -exec touch {} +
if (cd "$release_build" && cpack -G DEB >"$WORK/repack.log" 2>&1) &&
  cmp -s "$release_build/package/$package" "$DIST_DIR/$package"; then
  pass "o pacote refeito é idêntico"
else
  fail "o pacote refeito difere do de $DIST_DIR (SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-})"
fi

# Debian's mirror, as apt is configured to reach it. The system is kept for the next run under a
# name that changes with the packages it holds.
BASE=$WORK/$SUITE-$(md5sum <<<"$RUNTIME_PACKAGES" | cut -c1-8)
if [[ ! -e $BASE/.complete ]]; then
  # shellcheck disable=SC2016  # apt expands $(...) itself
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Created-By: Packages' |
    awk -v suite="$SUITE" '$2 == suite { print $1; exit }')
  [[ -n $mirror ]] || die "nenhum espelho de $SUITE nas fontes do apt (rode apt-get update)"
  say "debootstrap de $SUITE a partir de $mirror (fica guardado em $BASE)"
  rm -rf "$BASE.partial"
  debootstrap --variant=minbase --include="$RUNTIME_PACKAGES" "$SUITE" "$BASE.partial" "$mirror" \
    >"$WORK/debootstrap.log" 2>&1 || die "debootstrap falhou; veja $WORK/debootstrap.log"
  rm -f "$BASE.partial"/var/cache/apt/archives/*.deb
  touch "$BASE.partial/.complete"
  mv "$BASE.partial" "$BASE"
fi
say "sistema mínimo pronto (${SECONDS}s)"

# Each run starts from a fresh copy, with only the release executable added.
ROOT=$WORK/root OUT=$WORK/out
rm -rf "$ROOT" "$OUT"
cp -a "$BASE" "$ROOT"
mkdir -p "$OUT"
install -D -m 0755 "$DIST_DIR/$RELEASE_NAME" "$ROOT$INSIDE_PATH"
unshare --net --mount --fork -- "$0" --inside "$ROOT" "$OUT" "$VERSION" "$WORLD_SERVER" "$REPORT_FILE" "$DIST_DIR" ||
  fail "as verificações no sistema mínimo pararam antes do fim"
if [[ -e $OUT/inside.counts ]]; then
  read -r insidePassed insideFailed <"$OUT/inside.counts"
  PASSED=$((PASSED + insidePassed)) FAILURES=$((FAILURES + insideFailed))
fi
say "verificações no sistema mínimo terminadas (${SECONDS}s)"

# An older build, in the sandbox network, updates itself to the release file; its next start is
# the release.
UPDATE_DIR=$WORK/update
rm -rf "$UPDATE_DIR"
mkdir -p "$UPDATE_DIR"
cp "$OLDER_CLIENT" "$UPDATE_DIR/quorvane-cli"
sandbox=$(dirname "$(realpath "$0")")/../tests/world/sandbox.sh
if (cd "$UPDATE_DIR" && "$sandbox" --world-server "$WORLD_SERVER" --timeout 120 \
  --world-arg "--latest-version=$VERSION" --world-arg "--min-version=$VERSION" \
  --world-arg "--update-file=$DIST_DIR/$RELEASE_NAME" -- "$UPDATE_DIR/quorvane-cli" --no-wait \
  >"$OUT/update.out" 2>"$OUT/update.err") &&
  grep -qF "Atualização concluída com sucesso!" "$OUT/update.out" &&
  cmp -s "$UPDATE_DIR/quorvane-cli" "$DIST_DIR/$RELEASE_NAME" &&
  unshare --net -- "$UPDATE_DIR/quorvane-cli" --version | grep -qxF "Quorvane Cliente $VERSION"; then
  pass "a versão anterior se atualizou para $VERSION no sandbox"
else
  fail "atualização no sandbox"
  sed 's/^/  | /' "$OUT/update.out" "$OUT/update.err" >&2
fi

say "tempo total: ${SECONDS}s"
echo "release-check: $PASSED passed, $FAILURES failed"
((FAILURES == 0))
