# SPDX-License-Identifier: MIT
# Thin wrapper over CMake. `make demo` shows the bundled samples as a slide
# show; `make test` builds and runs every test in the normal build and in
# the GCC and clang ASan + UBSan builds, then builds the Debian package and
# checks it: one line a step on the terminal, each build's whole log in its
# folder's test.log.
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_ASAN_BUILD ?= build-asan-clang
DEB_BUILD ?= build-deb
SWEEP_BUILD ?= build-sweep
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# CMake's own progress lines, not every directory make enters.
MAKEFLAGS += --no-print-directory
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)
SANITIZE = -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON -DVISTREL_TESTS=ON
# STEP LOG LABEL NAME COMMAND...: one step, one line (tools/test-step.sh).
STEP = bash tools/test-step.sh
.PHONY: all demo install test test-steps test-fast test-asan test-asan-clang package test-package \
	deps deps-test fuzz sweep bench samples clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@bash tools/install-deps.sh demo

# Only the viewer is built: the samples are in the tree, and the tests and
# tools are not what the demo shows. Without a display the viewer says so
# (status 1) and the demo ends there, built but not shown.
demo: deps $(BUILD)/Makefile
	cmake --build $(BUILD) --target vistrel -j $(JOBS)
	@status=0; $(BUILD)/vistrel samples/* || status=$$?; \
	if [ $$status -eq 1 ]; then \
		echo "make demo: no display to show the slide show on; the viewer is $(BUILD)/vistrel"; \
	elif [ $$status -ne 0 ]; then exit $$status; fi

# DESTDIR=... stages the files below it, as a packager does.
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# Every step runs even when one before it failed (-k), so that one run
# shows all that fails; the status says whether all passed.
test:
	@echo "make test: the normal build, the GCC and clang sanitizer builds, the Debian package ($(JOBS) jobs)"
	@start=$$(date +%s); $(MAKE) -k test-steps; rc=$$?; took=$$(( $$(date +%s) - start )); \
	if [ $$rc -eq 0 ]; then echo "make test: all passed in $$((took / 60)) min $$((took % 60)) s"; \
	else echo "make test: FAILED (above) after $$((took / 60)) min $$((took % 60)) s"; fi; exit $$rc

test-steps: deps-test
	@$(MAKE) -k test-fast test-asan test-asan-clang test-package

deps-test:
	@$(STEP) $(BUILD)/deps.log deps install bash tools/install-deps.sh test

test-fast:
	@$(STEP) $(BUILD)/test.log $(BUILD) configure cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=ON
	@$(STEP) $(BUILD)/test.log $(BUILD) build cmake --build $(BUILD) -j $(JOBS)
	@$(STEP) $(BUILD)/test.log $(BUILD) ctest $(CTEST) --test-dir $(BUILD)

test-asan:
	@$(STEP) $(ASAN_BUILD)/test.log $(ASAN_BUILD) configure cmake -S . -B $(ASAN_BUILD) $(SANITIZE)
	@$(STEP) $(ASAN_BUILD)/test.log $(ASAN_BUILD) build cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 $(STEP) $(ASAN_BUILD)/test.log $(ASAN_BUILD) ctest $(CTEST) --test-dir $(ASAN_BUILD)

# clang's sanitizers report some cases GCC's do not, and the other way round.
test-asan-clang:
	@$(STEP) $(CLANG_ASAN_BUILD)/test.log $(CLANG_ASAN_BUILD) configure \
		cmake -S . -B $(CLANG_ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ $(SANITIZE)
	@$(STEP) $(CLANG_ASAN_BUILD)/test.log $(CLANG_ASAN_BUILD) build cmake --build $(CLANG_ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 $(STEP) $(CLANG_ASAN_BUILD)/test.log $(CLANG_ASAN_BUILD) ctest \
		$(CTEST) --test-dir $(CLANG_ASAN_BUILD)

# The Debian package, on the system's shared C++ runtime, installed to /usr.
package:
	@bash tools/install-deps.sh package
	@$(STEP) $(DEB_BUILD)/test.log $(DEB_BUILD) configure cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_INSTALL_PREFIX=/usr -DVISTREL_STATIC_RUNTIME=OFF -DVISTREL_TESTS=OFF
	@$(STEP) $(DEB_BUILD)/test.log $(DEB_BUILD) build cmake --build $(DEB_BUILD) -j $(JOBS)
	@$(STEP) $(DEB_BUILD)/test.log $(DEB_BUILD) cpack sh -c 'cd $(DEB_BUILD) && cpack -G DEB'

test-package: package
	@$(STEP) $(DEB_BUILD)/test.log $(DEB_BUILD) check bash tools/check-package.sh $(DEB_BUILD)

# Every picture of the repository, and those under CROSSCHECK_PATHS, decoded
# by vistrel-dump and by every independent decoder installed; fails on a
# difference tools/crosscheck/differences.txt does not list. `make test`
# runs it on the repository's pictures with the quicker decoders.
CROSSCHECK_PATHS ?=
.PHONY: crosscheck
crosscheck: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS) --target vistrel-dump crosscheck-stb
	/usr/bin/python3 tools/crosscheck/crosscheck.py --dump $(BUILD)/vistrel-dump --stb $(BUILD)/crosscheck-stb \
		--decoders all --jobs $(JOBS) --repository $(CROSSCHECK_PATHS)

# The corruption sweep over every fuzz seed of the loaders, in a GCC
# sanitizer build of its own; `make test` sweeps a chosen few
# (tests/robustness/sweep_seeds, fuzz/choose_sweep_seeds.py).
sweep:
	@$(STEP) $(SWEEP_BUILD)/test.log $(SWEEP_BUILD) configure cmake -S . -B $(SWEEP_BUILD) $(SANITIZE) -DVISTREL_FULL_SWEEP=ON
	@$(STEP) $(SWEEP_BUILD)/test.log $(SWEEP_BUILD) build cmake --build $(SWEEP_BUILD) -j $(JOBS) --target robustness_tests
	@ASAN_OPTIONS=detect_leaks=1 $(STEP) $(SWEEP_BUILD)/test.log $(SWEEP_BUILD) ctest \
		$(CTEST) --test-dir $(SWEEP_BUILD) -R '^Files/CorruptionSweep\.'

# Each libFuzzer target on its seeds, then the sweep over all of them.
fuzz:
	@bash fuzz/run.sh $(FUZZ_SECONDS)
	@$(MAKE) sweep

# Line and branch coverage per decoder file over the fuzz corpora (clang).
.PHONY: coverage
coverage:
	@bash fuzz/coverage.sh build-coverage

# The side-by-side table of the decoders and the window's exec-to-pixels
# table (bench/README.md says how to read them).
bench:
	@bash tools/install-deps.sh bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCH=ON -DVISTREL_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash bench/peers/run.sh build-bench
	bash bench/window/run.sh build-bench
	/usr/bin/python3 bench/photos/run.py build-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_ASAN_BUILD) $(DEB_BUILD) $(SWEEP_BUILD) build-bench build-fuzz build-coverage
