# The two commands of the README, and a few helpers.
#   make run      set up, build the programs and plug-ins, and run the main job on a
#                 bundled example
#   make check    set up, build, run every test; then again under ASan and UBSan, and the
#                 threaded tests under ThreadSanitizer
#   make install  build and install into PREFIX (default /usr/local)

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
# The test programs that start threads (the fit worker: fit, abort, close; the
# window's frontend that hands the worker's calls to the GUI thread).
TSAN_TESTS ?= fit:qvex_fit_tests params:qvex_params_tests session:qvex_session_tests ui:qvex_ui_tests
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
# Extra arguments for every configuration.
CMAKE_ARGS ?=
# The tests and CI treat warnings as errors; a user's build and install do not,
# so a newer compiler's new warning never stops an installation.
CHECK_ARGS := -DQVEX_WERROR=ON -DQVEX_BUILD_TESTS=ON -DQVEX_REQUIRE_TESTS=ON
EXAMPLE    ?= examples/peaks

.PHONY: all deps check-deps build run install check test asan-check tsan-check fuzz \
        fuzz-build bench clean guide

all: build

deps:
	@./scripts/install-deps.sh

check-deps:
	@./scripts/install-deps.sh check

# A fresh build folder is a user's: no tests, no benchmarks, warnings stay warnings.
# The test targets switch it to theirs (the first time, that recompiles once).
$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVEX_WERROR=OFF \
	  -DQVEX_BUILD_TESTS=OFF -DQVEX_BUILD_BENCH=OFF $(CMAKE_ARGS) >/dev/null

$(ASAN_BUILD)/build.ninja: | check-deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVEX_SANITIZE=address,undefined \
	  -DQVEX_BUILD_BENCH=OFF $(CHECK_ARGS) $(CMAKE_ARGS) >/dev/null

$(FUZZ_BUILD)/build.ninja: | check-deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQVEX_FUZZ=ON -DQVEX_SANITIZE=address,undefined -DQVEX_BUILD_TESTS=OFF -DQVEX_BUILD_BENCH=OFF >/dev/null

$(TSAN_BUILD)/build.ninja: | check-deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVEX_SANITIZE=thread \
	  -DQVEX_BUILD_BENCH=OFF $(CHECK_ARGS) $(CMAKE_ARGS) >/dev/null

# Everything the build folder is configured for (with the tests once make test ran).
build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS)

# Only what it runs: the programs and the plug-ins. With a display the window
# opens on the example; without one the batch tool fits it. Either runs in a
# fresh copy under the build folder (scripts/run-example.sh): the example in
# the tree is never written.
run: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target qvex_programs
	@./scripts/run-example.sh $(BUILD) $(EXAMPLE)

# The programs, plug-ins, help file, examples, documentation, manual pages,
# completions and desktop files, stripped, under PREFIX (bin/, lib/quorvex/,
# share/quorvex/, share/doc/quorvex/, share/man/, ...).
install: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target qvex_programs qvex_docs
	@cmake --install $(BUILD) --prefix $(PREFIX) --strip

test: check-deps $(BUILD)/build.ninja
	@cmake -S . -B $(BUILD) $(CHECK_ARGS) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-check: check-deps $(ASAN_BUILD)/build.ninja
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Builds only the threaded test programs and runs each several times over, so a
# race that shows only in some interleavings has more chances to be seen.
# tests/tsan.supp names the system libraries whose own threads TSan cannot
# follow (Qt's, GLib's), never the program's code.
tsan-check: check-deps $(TSAN_BUILD)/build.ninja
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(foreach t,$(TSAN_TESTS),$(lastword $(subst :, ,$(t))))
	@set -e; for t in $(TSAN_TESTS); do \
	  dir=$${t%%:*}; prog=$${t#*:}; echo "== $$prog under ThreadSanitizer"; \
	  (cd $(TSAN_BUILD)/tests/$$dir && TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:suppressions=$(abspath tests/tsan.supp) \
	    ../../bin/$$prog --gtest_repeat=10 --gtest_brief=1); \
	done

# The three runs in turn, each in a short report (its whole output when it
# fails; the logs stay in $(BUILD)), ending in the one line "N passed, M failed".
check:
	@./scripts/check.sh "$(MAKE)" $(BUILD)

# The user guide is generated from the help file: run this after editing
# docs/qvexhelp.hlp and commit both (a test checks that they agree).
guide: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) -j $(JOBS) --target qvex_make_guide
	@$(BUILD)/bin/qvex_make_guide docs/qvexhelp.hlp docs/user-guide.md

bench: check-deps $(BUILD)/build.ninja
	@cmake -S . -B $(BUILD) -DQVEX_BUILD_BENCH=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && "$$b"; done; true
	@for b in bench/*_bench.sh; do [ -x "$$b" ] && "$$b" $(BUILD); done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)

fuzz-build: check-deps $(FUZZ_BUILD)/build.ninja
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS (with fuzz/<name>.dict when there is one);
# new inputs go to $(FUZZ_BUILD)/corpus, the seeds and regression inputs stay in
# fuzz/corpus.
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_BUILD)/bin/*_fuzz; do \
	  n=$$(basename $$t _fuzz); mkdir -p $(FUZZ_BUILD)/corpus/$$n; \
	  echo "== $$n ($(FUZZ_SECONDS) s)"; \
	  dict=; [ -f fuzz/$$n.dict ] && dict=-dict=fuzz/$$n.dict; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 $$dict \
	    $(FUZZ_BUILD)/corpus/$$n fuzz/corpus/$$n; \
	done
