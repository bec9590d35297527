# Set-up and everyday commands. `make run` diagnoses this machine's network;
# `make test` installs what is missing, builds, and runs every test offline
# (SAN=1: with AddressSanitizer and UBSan; SAN=thread: the concurrent modules' tests with
# ThreadSanitizer); `make demo` runs the client in the sandbox network; `make fuzz` runs
# every fuzz target for FUZZ_SECONDS each.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=
SAN ?=

ifeq ($(SAN),1)
  BUILD_DIR := build-san
  CMAKE_EXTRA := -DQUORVANE_SANITIZE=ON
endif
# ThreadSanitizer: only the test programs of the modules that run threads are built, and all
# their tests run but the whole diagnoses of the client (ClientRun), far too slow under it.
ifeq ($(SAN),thread)
  BUILD_DIR := build-tsan
  CMAKE_EXTRA := -DQUORVANE_SANITIZE_THREAD=ON
  BUILD_TARGETS := --target test_common test_platform test_nethealth test_apphealth test_deephealth \
    test_velocimetro test_diagnostics test_cli
  CTEST_EXTRA := -E '_NOT_BUILT$$|^ClientRun[.]'
  export TSAN_OPTIONS := suppressions=$(CURDIR)/tests/tsan_suppressions.txt
endif

FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_TARGETS ?=

PACKAGES := build-essential cmake pkg-config \
  libcurl4-openssl-dev libssl-dev libre2-dev libfmt-dev nlohmann-json3-dev \
  libc-ares-dev libsystemd-dev libpugixml-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  iputils-ping traceroute iproute2 dnsmasq dbus-daemon openssl util-linux
# libFuzzer and the sanitizers' runtime come with Debian's clang.
FUZZ_PACKAGES := clang libclang-rt-14-dev

# Installs the missing packages of the list given as $(1), running apt-get update once first.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Instalando pacotes: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

# Runs commands inside a fresh network namespace that holds only loopback.
NETNS_WRAP := unshare --net $(if $(filter 0,$(shell id -u)),,--map-root-user) -- \
  sh -c 'ip link set lo up && exec "$$@"' offline

.PHONY: deps fuzz-deps build test fuzz-build fuzz run demo clean

deps:
	$(call install_missing,$(PACKAGES))

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES))

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) $(BUILD_TARGETS)

test: build
	$(NETNS_WRAP) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) $(CTEST_EXTRA)

fuzz-build: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUORVANE_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets

# Each target in turn, offline like the tests; fails when any target found a failing input.
fuzz: fuzz-build
	$(NETNS_WRAP) fuzz/run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

run: build
	$(BUILD_DIR)/quorvane-cli $(ARGS)

# A whole diagnosis with the built-in catalogue inside the sandbox network (tests/world/): every
# outside party is simulated on this machine and nothing leaves it. Needs root.
demo: build
	mkdir -p $(BUILD_DIR)/demo
	cd $(BUILD_DIR)/demo && $(NETNS_WRAP) $(CURDIR)/tests/world/sandbox.sh \
	  --world-server $(abspath $(BUILD_DIR))/tools/world_server -- $(abspath $(BUILD_DIR))/quorvane-cli --no-wait

clean:
	rm -rf build build-san build-tsan $(FUZZ_BUILD_DIR)
