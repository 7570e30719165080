# Thin wrapper over CMake. `make demo` shows the bundled samples as a slide
# show; `make test` builds and runs every test, the sanitizer build included.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all demo test test-fast test-asan deps deps-test fuzz bench samples clean

all: $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	@bash tools/install-deps.sh demo

deps-test:
	@bash tools/install-deps.sh test

demo: deps all
	$(BUILD)/vistrel samples/*

test: deps-test test-fast test-asan

test-fast: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

fuzz:
	@bash fuzz/run.sh $(FUZZ_SECONDS)

# Line and branch coverage per decoder file over the fuzz corpora (clang).
.PHONY: coverage
coverage:
	@bash fuzz/coverage.sh build-coverage

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCH=ON -DVISTREL_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bash bench/peers/run.sh build-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
