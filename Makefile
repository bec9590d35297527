# Set-up and everyday commands. `make run` diagnoses this machine's network;
# `make test` installs what is missing, builds, and runs every test offline
# (SAN=1: with AddressSanitizer and UBSan; SAN=thread: every threaded program's tests with
# ThreadSanitizer); `make demo` runs the client in the sandbox network; `make faults` runs the
# fault matrix in it; `make bench` measures the client's figures and costs against the truth,
# curl and iperf3 in it; `make fuzz` runs every fuzz target for FUZZ_SECONDS each; `make release
# VERSION=x.y.z` makes the file users receive, its digest and the Debian package; `make
# release-check` proves them on a minimal Debian 12.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=
SAN ?=

ifeq ($(SAN),1)
  BUILD_DIR := build-san
  CMAKE_EXTRA := -DQUORVANE_SANITIZE=ON
endif
# ThreadSanitizer: every test program that starts a thread (its own, a loopback server's or
# libcurl's resolver) is built; those of config, preflight, analysis and presenter run on one
# thread. All their tests run but three kinds with nothing concurrent to check that take minutes
# under it: the whole diagnoses of the client (ClientRun, and WholeRun with its 90 s each;
# the sandbox runs of test_e2e are left out for the same reason), the self-update killed and
# restarted a hundred times (7 minutes, against half a minute in the plain build) and the deepest
# status page encoded and decoded on one thread (10 minutes, against half a minute). The paced
# transfers' accuracy checks are left out too: a minute and a half of fixed-length transfers whose
# threads the shorter speed-test tests already run. So are the hostile peers' exchanges (two and a
# half minutes of waiting out each peer's time limit, on threads the shorter exchange tests run):
# their memory bounds hold for the plain and AddressSanitizer builds, and under ThreadSanitizer's
# shadow memory they measured the sanitizer (411 MB against a 393 MB bound once).
ifeq ($(SAN),thread)
  BUILD_DIR := build-tsan
  CMAKE_EXTRA := -DQUORVANE_SANITIZE_THREAD=ON
  BUILD_TARGETS := --target test_common test_platform test_report test_selfupdater test_statuspage \
    test_sysmetrics test_nethealth test_apphealth test_velocimetro test_publicspeedtest test_deephealth \
    test_diagnostics test_cli test_exchanges
  CTEST_EXTRA := -E '_NOT_BUILT$$|^ClientRun[.]|^WholeRun[.]|^ApplyUpdate[.]KilledAtAnyMoment|^CaptureTest[.]DeepestAcceptedTree|[.]RateIsWhatAPaced|^HostilePeers[.]'
  export TSAN_OPTIONS := suppressions=$(CURDIR)/tests/tsan_suppressions.txt
endif

FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_TARGETS ?=
# -O0 builds faster, for a smoke of a few seconds per target (CI's); -O1 runs faster.
FUZZ_OPTIMIZATION ?= -O1

# What building and running the client needs: the compiler, the libraries' headers, the programs
# it calls and the certificates its https exchanges are checked against.
PACKAGES := build-essential cmake pkg-config \
  libcurl4-openssl-dev libssl-dev libre2-dev libfmt-dev nlohmann-json3-dev \
  libc-ares-dev libsystemd-dev zlib1g-dev libpugixml-dev \
  iputils-ping traceroute iproute2 ca-certificates
# What the tests add: their framework, the servers they stand up (dnsmasq's package also starts a
# DNS daemon, which a desktop's resolver does not need), what builds the sandbox network, curl,
# which measures its long-distance link, and the formatter whose layout a test checks.
TEST_PACKAGES := libcpp-httplib-dev libgtest-dev libgmock-dev dnsmasq dbus-daemon openssl util-linux nftables \
  curl clang-format
# Only the release targets need these: dpkg-shlibdeps and dpkg-buildflags for the package, lintian
# to check it, debootstrap for the check.
RELEASE_PACKAGES := dpkg-dev debootstrap lintian
# The benchmark's tools: the references it compares with, tcpdump to see what crosses the link, and
# python3 for its sampler and report.
BENCH_PACKAGES := iperf3 hyperfine curl tcpdump python3
# libFuzzer and the sanitizers' runtime come with Debian's clang.
FUZZ_PACKAGES := clang libclang-rt-14-dev

# Runs commands inside a fresh network namespace that holds only loopback.
NETNS_WRAP := unshare --net $(if $(filter 0,$(shell id -u)),,--map-root-user) -- \
  sh -c 'ip link set lo up && exec "$$@"' offline

.PHONY: help deps test-deps release-deps fuzz-deps bench-deps client build test fuzz-build fuzz run install demo \
  faults bench release release-check clean

# A release needs its version before anything is installed or built. It is dated by its commit,
# so that two builds of one commit give byte-identical packages.
ifneq ($(filter release release-check,$(MAKECMDGOALS)),)
  ifeq ($(shell echo '$(VERSION)' | grep -E '^[0-9]+[.]'),)
    $(error Uso: make release VERSION=x.y.z [INSTALLATION=arquivo.json])
  endif
  export SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
endif

help:
	@echo "make help           esta lista"
	@echo "make run            compila o cliente e diagnostica a rede desta máquina (ARGS=\"--steps=0,1 --no-wait\")"
	@echo "make install        instala o cliente, o manual e o completamento em PREFIX ($(PREFIX))"
	@echo "make test           compila e roda todos os testes, sem rede (SAN=1 ou SAN=thread: com sanitizadores)"
	@echo "make client         só compila o cliente (em $(BUILD_DIR))"
	@echo "make build          compila o cliente, os testes e as ferramentas deles"
	@echo "make deps           instala os pacotes Debian que o cliente precisa para compilar e rodar"
	@echo "make test-deps      instala também os pacotes dos testes"
	@echo "make demo           um diagnóstico completo na rede simulada (precisa de root)"
	@echo "make faults         a matriz de falhas na rede simulada; escreve $(BUILD_DIR)/faults.md (precisa de root)"
	@echo "make bench          as medidas do cliente contra a verdade, o curl e o iperf3 (precisa de root)"
	@echo "make fuzz           roda cada alvo de fuzz por FUZZ_SECONDS segundos"
	@echo "make fuzz-build     só compila os alvos de fuzz (em $(FUZZ_BUILD_DIR))"
	@echo "make fuzz-deps      instala o clang e o libFuzzer"
	@echo "make bench-deps     instala o curl, o iperf3, o hyperfine e o python3 do bench"
	@echo "make release-deps   instala o dpkg-dev e o debootstrap da versão"
	@echo "make release        o executável e o pacote .deb em dist/ (VERSION=x.y.z)"
	@echo "make release-check  prova a versão num Debian 12 mínimo (VERSION=x.y.z, precisa de root)"
	@echo "make clean          apaga as pastas de compilação e dist/"

# Installs the missing packages of the list given as $(1), running apt-get update once first.
define install-missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Instalando pacotes: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

test-deps: deps
	$(call install-missing,$(TEST_PACKAGES))

release-deps: test-deps
	$(call install-missing,$(RELEASE_PACKAGES))

fuzz-deps: deps
	$(call install-missing,$(FUZZ_PACKAGES))

bench-deps: test-deps
	$(call install-missing,$(BENCH_PACKAGES))

configure = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA) >/dev/null

# The client and its manual page only: what running and installing it need.
client: deps
	$(configure)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvane-cli quorvane-cli-manpage

build: test-deps
	$(configure)
	cmake --build $(BUILD_DIR) -j $(JOBS) $(BUILD_TARGETS)

# The whole runs in the sandbox network and the client's whole diagnoses on loopback (label
# "waits") mostly wait on pings and timers: they run after the unit tests, four at a time, so that
# neither slows the other's timing checks and the busy batch's two slots are not held by sleepers.
E2E_JOBS ?= 4
test: build
	$(NETNS_WRAP) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE 'e2e|waits' $(CTEST_EXTRA)
	$(NETNS_WRAP) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(E2E_JOBS) -L 'e2e|waits' $(CTEST_EXTRA)

fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUORVANE_FUZZ=ON -DQUORVANE_FUZZ_OPTIMIZATION=$(FUZZ_OPTIMIZATION) >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets

# Each target in turn, offline like the tests; fails when any target found a failing input.
fuzz: fuzz-build
	$(NETNS_WRAP) fuzz/run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

run: client
	$(BUILD_DIR)/quorvane-cli $(ARGS)

# As the package lays it out, under PREFIX: a client installed so replaces itself on an update
# when it may write there, which a package's never does.
PREFIX ?= /usr/local
install: client
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A whole diagnosis with the built-in catalogue inside the sandbox network (tests/world/): every
# outside party is simulated on this machine and nothing leaves it. Needs root.
demo: build
	mkdir -p $(BUILD_DIR)/demo
	cd $(BUILD_DIR)/demo && $(NETNS_WRAP) $(CURDIR)/tests/world/sandbox.sh \
	  --world-server $(abspath $(BUILD_DIR))/tools/world_server -- $(abspath $(BUILD_DIR))/quorvane-cli --no-wait

# The fault matrix: one known fault at a time injected into the sandbox network, and the verdicts
# the client saved and printed against what its grading rules give (tests/e2e/fault_matrix_test.cpp).
# Writes $(BUILD_DIR)/faults.md. The rows mostly wait on pings and timers, so they run side by side:
# about five and a half minutes in all. Needs root; each sandbox tears itself down on exit.
FAULTS_JOBS ?= 6
faults: build
	rm -rf $(BUILD_DIR)/faults && mkdir -p $(BUILD_DIR)/faults
	status=0; QV_FAULTS_DIR=$(abspath $(BUILD_DIR))/faults $(NETNS_WRAP) ctest --test-dir $(BUILD_DIR) \
	  --output-on-failure -j $(FAULTS_JOBS) -R '^Faults/' || status=$$?; \
	{ echo '| # | falha injetada | etapas | diagnóstico esperado | diagnóstico obtido | culpado esperado | culpado obtido | limpo esperado | limpo obtido | medido | ok |'; \
	  echo '|---|---|---|---|---|---|---|---|---|---|---|'; \
	  cat $(BUILD_DIR)/faults/*.md; } >$(BUILD_DIR)/faults.md; \
	echo "Matriz de falhas: $(BUILD_DIR)/faults.md"; exit $$status

# Every figure the client reports beside its truth and beside curl and iperf3, each row from one
# sandbox run: prints the table and writes bench/results.{json,md,svg}. About ten minutes; needs
# root and a quiet machine, so neither the tests nor CI run it. BENCH_DEEP=0 leaves out the whole
# diagnosis (the deep inspection's rhythm and a whole run's cost).
bench: build bench-deps
	$(NETNS_WRAP) bench/run.sh $(BUILD_DIR)

# The release: an optimised, stripped executable that needs only glibc, libcurl4, libssl3 and
# libsystemd0 as shared libraries (everything else is linked in), the digest file in the form the
# self-update reads (64 lower-case hex digits, nothing else), and the Debian package. Its own build
# folder leaves the everyday build alone. INSTALLATION chooses the installation values. -O2 as the
# everyday build: GCC 12 at -O3 reports false -Wrestrict errors inside libstdc++'s string code.
# Each source file on its own, not in the everyday build's unity batches, so that a file missing an
# #include fails here rather than compiling only because a neighbour in its batch had it.
RELEASE_DIR := build-release
RELEASE_FILE := dist/quorvane-cli-linux-amd64
INSTALLATION ?= src/config/installation.json

# Debian's hardening flags (fortified string and format functions, stack protector, read-only
# relocations bound at start) without its debug information, which the release strips anyway.
HARDENING = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
release: release-deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DQUORVANE_STATIC_DEPS=ON -DQUORVANE_UNITY_BUILD=OFF \
	  -DQUORVANE_CLIENT_VERSION=$(VERSION) -DQUORVANE_INSTALLATION_FILE=$(abspath $(INSTALLATION)) \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections $$($(HARDENING) CPPFLAGS) \
	    $$($(HARDENING) CXXFLAGS | sed 's/\(^\| \)-g\( \|$$\)/ /')" \
	  -DCMAKE_EXE_LINKER_FLAGS="-s -Wl,--gc-sections $$($(HARDENING) LDFLAGS)" \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target quorvane-cli quorvane-cli-manpage quorvane-cli-changelog
	rm -rf dist && mkdir -p dist
	cp $(RELEASE_DIR)/quorvane-cli $(RELEASE_FILE)
	sha256sum $(RELEASE_FILE) | cut -c1-64 | tr -d '\n' >$(RELEASE_FILE).sha256
	cd $(RELEASE_DIR) && cpack -G DEB >/dev/null
	cp $(RELEASE_DIR)/package/quorvane-cli_$(VERSION)_amd64.deb dist/
	@ls -l dist

# Proves the release on a minimal Debian 12 unpacked by debootstrap from apt's configured mirror
# (kept in $(RELEASE_DIR)/release-check, so later runs skip it), and an update from the everyday
# build (version 1.0.0, so VERSION must be higher) to the release in the sandbox. Needs root.
# CI runs it after `make test`: on this 2-core machine, from nothing, the release build takes
# about 1.5 minutes, debootstrap about 40 seconds and the checks about 40 seconds (three minutes
# in all, 40 seconds once the system is kept), well within CI's limit.
release-check: release build
	packaging/release_check.sh $(RELEASE_DIR)/release-check dist $(VERSION) $(BUILD_DIR)/tools/world_server \
	  $(BUILD_DIR)/quorvane-cli tests/fixtures/report/analyzed_report.json

clean:
	rm -rf build build-san build-tsan $(FUZZ_BUILD_DIR) $(RELEASE_DIR) dist
