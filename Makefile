# The two commands of the README: `make run` and `make test`.
BUILD ?= build/default
JOBS ?= $(shell nproc)

.PHONY: setup configure build test run display bench format clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only what it runs: the program with its plugins and library, and the demo server (the
# tamarel_run target); no test or benchmark. Without a display it says so before building.
run: display
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target tamarel_run
	bash scripts/run $(BUILD)

display:
	@bash scripts/run --pantalla

# Every benchmark, one process each; each prints its ratio and goal on its last line.
bench: build
	set -e; for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; $$b; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
