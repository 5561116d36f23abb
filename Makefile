# Two commands do everything:
#   make run   installs the Debian packages, builds, and starts the editor
#   make test  installs the Debian packages, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/tavelo ]; then exec $(BUILD)/bin/tavelo; \
	else echo "Tavelo's core and command-line tool are built ($(BUILD)/bin/tavelo-cli)."; \
	     echo "The editor window comes in a later step."; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# libFuzzer targets need clang: make fuzz, then run build-fuzz/bin/fuzz_* for a while.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVELO_BUILD_FUZZ=ON -DTAVELO_BUILD_APP=OFF -DTAVELO_BUILD_TESTS=OFF -DTAVELO_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) build-fuzz
