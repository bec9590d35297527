# Set-up and everyday commands. `make run` diagnoses this machine's network;
# `make test` installs what is missing, builds, and runs every test offline;
# `make demo` runs the client in the sandbox network.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ARGS ?=
SAN ?=

ifeq ($(SAN),1)
  BUILD_DIR := build-san
  CMAKE_EXTRA := -DQUORVANE_SANITIZE=ON
endif

PACKAGES := build-essential cmake pkg-config \
  libcurl4-openssl-dev libssl-dev libre2-dev libfmt-dev nlohmann-json3-dev \
  libc-ares-dev libsystemd-dev libpugixml-dev libcpp-httplib-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  iputils-ping traceroute iproute2 dnsmasq dbus-daemon openssl util-linux

# Runs commands inside a fresh network namespace that holds only loopback.
NETNS_WRAP := unshare --net $(if $(filter 0,$(shell id -u)),,--map-root-user) -- \
  sh -c 'ip link set lo up && exec "$$@"' offline

.PHONY: deps build test run demo clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Instalando pacotes: $$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_EXTRA) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	$(NETNS_WRAP) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	$(BUILD_DIR)/quorvane-cli $(ARGS)

# A whole diagnosis with the built-in catalogue inside the sandbox network (tests/world/): every
# outside party is simulated on this machine and nothing leaves it. Needs root.
demo: build
	mkdir -p $(BUILD_DIR)/demo
	cd $(BUILD_DIR)/demo && $(NETNS_WRAP) $(CURDIR)/tests/world/sandbox.sh \
	  --world-server $(abspath $(BUILD_DIR))/tools/world_server -- $(abspath $(BUILD_DIR))/quorvane-cli --no-wait

clean:
	rm -rf build build-san
