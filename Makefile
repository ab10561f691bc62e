BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# CI turns warnings into errors (KOVRA_WERROR=ON); a user's newer compiler is not stopped by a new warning.
KOVRA_WERROR ?= OFF

.PHONY: deps configure build test sanitize fuzz bench run clean

deps:
	@bash scripts/install-deps.sh

# The benchmarks are built (not run) with the tests, so that a change that breaks them shows at once.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DKOVRA_WERROR=$(KOVRA_WERROR) -DKOVRA_BUILD_BENCH=ON

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target kovra
	@$(BUILD_DIR)/src/kovra

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of its own. Every report
# fails its test; scripts/sanitizers/ holds the few suppressions, each with its reason. Suppressions name functions,
# which only the full unwinder reaches through system libraries built without frame pointers.
# Line tables only (-g1): the reports keep their files and lines, and the folder stays a few gigabytes.
# The outbox kill test is left out here: it times kills against saves, which the sanitizers slow beyond its window.
SANITIZE_DIR ?= $(BUILD_DIR)-asan
SANITIZERS := $(CURDIR)/scripts/sanitizers
sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DKOVRA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && \
		ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(SANITIZERS)/ubsan.supp \
		LSAN_OPTIONS=suppressions=$(SANITIZERS)/lsan.supp:print_suppressions=0 \
		ctest --output-on-failure -j $(JOBS) -E '^tst_outboxkill$$'

# Fuzz targets (clang + libFuzzer): replays every corpus and every input that once failed, then fuzzes each target
# for FUZZ_SECONDS. Not part of `make test`.
FUZZ_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_SECONDS ?= 30
FUZZ_SEED ?= 1
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DKOVRA_BUILD_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_COMPILER=clang++
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target kovra_fuzzers
	@JOBS=$(JOBS) bash fuzz/run.sh $(FUZZ_DIR)/fuzz $(FUZZ_SECONDS) $(FUZZ_SEED)

bench: deps
	@cmake -S . -B $(BUILD_DIR)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_BENCH=ON -DBUILD_TESTING=OFF -DKOVRA_UNITY_BUILD=OFF
	@cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	@for b in $(BUILD_DIR)-bench/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" || exit 1; fi; done

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(SANITIZE_DIR) $(FUZZ_DIR)
