BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# CI turns warnings into errors (KOVRA_WERROR=ON); a user's newer compiler is not stopped by a new warning.
KOVRA_WERROR ?= OFF

.PHONY: deps configure build test bench fuzz run clean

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

# Every fuzz target replays its corpus, then fuzzes for FUZZ_SECONDS on a scratch copy of it.
FUZZ_SECONDS ?= 30
FUZZ_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link
fuzz: deps
	@cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKOVRA_BUILD_FUZZ=ON -DBUILD_TESTING=OFF \
		"-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)"
	@cmake --build $(BUILD_DIR)-fuzz -j $(JOBS) --target $$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//')
	@for src in fuzz/fuzz_*.cpp; do \
		t=$$(basename $$src .cpp); n=$${t#fuzz_}; dict=""; [ -f fuzz/$$n.dict ] && dict="-dict=fuzz/$$n.dict"; \
		$(BUILD_DIR)-fuzz/fuzz/$$t -runs=0 fuzz/corpus/$$n || exit 1; \
		scratch=$$(mktemp -d); cp -r fuzz/corpus/$$n/. $$scratch/; \
		$(BUILD_DIR)-fuzz/fuzz/$$t $$dict -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(BUILD_DIR)-fuzz/ $$scratch \
			|| { rm -rf $$scratch; exit 1; }; rm -rf $$scratch; \
	done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-fuzz
