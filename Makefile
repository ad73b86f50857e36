# The two commands of the README, and a few helpers.
#   make run    set up, build, and run the main job on a bundled example
#   make check  set up, build, run every test; then again under ASan and UBSan

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?= -DQVEX_WERROR=ON
EXAMPLE    ?= examples/peaks

.PHONY: all deps build run check test asan-check fuzz fuzz-build bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

$(ASAN_BUILD)/build.ninja: | deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVEX_SANITIZE=address,undefined \
	  -DQVEX_BUILD_BENCH=OFF $(CMAKE_ARGS) >/dev/null

$(FUZZ_BUILD)/build.ninja: | deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQVEX_FUZZ=ON -DQVEX_SANITIZE=address,undefined -DQVEX_BUILD_TESTS=OFF -DQVEX_BUILD_BENCH=OFF >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@echo "Fitting $(EXAMPLE) (qvex-fit --quiet in that folder):"
	@cd $(EXAMPLE) && $(abspath $(BUILD))/bin/qvex-fit --quiet

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-check: deps $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

check: test asan-check

bench: build
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS; new inputs go to $(FUZZ_BUILD)/corpus,
# the seeds and regression inputs stay in fuzz/corpus.
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_BUILD)/bin/*_fuzz; do \
	  n=$$(basename $$t _fuzz); mkdir -p $(FUZZ_BUILD)/corpus/$$n; \
	  echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
	    $(FUZZ_BUILD)/corpus/$$n fuzz/corpus/$$n; \
	done
