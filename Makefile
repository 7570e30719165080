# SPDX-License-Identifier: MIT
# Thin wrapper over CMake. `make demo` shows the bundled samples as a slide
# show; `make test` builds and runs every test in the normal build and in
# the GCC and clang ASan + UBSan builds, then builds the Debian package and
# checks it.
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_ASAN_BUILD ?= build-asan-clang
DEB_BUILD ?= build-deb
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# CMake's own progress lines, not every directory make enters.
MAKEFLAGS += --no-print-directory
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS)
SANITIZE = -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON -DVISTREL_TESTS=ON

.PHONY: all demo install test test-fast test-asan test-asan-clang package test-package \
	deps deps-test fuzz bench samples clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@bash tools/install-deps.sh demo

deps-test:
	@bash tools/install-deps.sh test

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

test: deps-test test-fast test-asan test-asan-clang test-package

test-fast:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST)

test-asan:
	cmake -S . -B $(ASAN_BUILD) $(SANITIZE)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 $(CTEST)

# clang's sanitizers report some cases GCC's do not, and the other way round.
test-asan-clang:
	cmake -S . -B $(CLANG_ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ $(SANITIZE)
	cmake --build $(CLANG_ASAN_BUILD) -j $(JOBS)
	cd $(CLANG_ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 $(CTEST)

# The Debian package, on the system's shared C++ runtime, installed to /usr.
package:
	@bash tools/install-deps.sh package
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DVISTREL_STATIC_RUNTIME=OFF -DVISTREL_TESTS=OFF
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

test-package: package
	bash tools/check-package.sh $(DEB_BUILD)

fuzz:
	@bash fuzz/run.sh $(FUZZ_SECONDS)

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_ASAN_BUILD) $(DEB_BUILD) build-bench build-fuzz build-coverage
