BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# CI turns warnings into errors (KOVRA_WERROR=ON); a user's newer compiler is not stopped by a new warning.
KOVRA_WERROR ?= OFF

.PHONY: deps configure build test bench run clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKOVRA_WERROR=$(KOVRA_WERROR)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target kovra_libraries
	@echo "Kovra has no application window yet: this builds its core libraries; see README.md."

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_BENCH=ON -DBUILD_TESTING=OFF
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
