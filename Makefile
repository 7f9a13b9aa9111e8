# make run   - install what is missing, build, play the demo game
# make test  - install what is missing, build, run every test (SANITIZE=address,undefined or
#              SANITIZE=thread for the sanitizers)
# make bench - build and run the benchmarks

# comma must exist before BUILD is expanded: "address,undefined" builds in build-address-undefined.
comma := ,
BUILD ?= build
SANITIZE ?=
ifneq ($(SANITIZE),)
BUILD := build-$(subst $(comma),-,$(SANITIZE))
endif
JOBS ?= $(shell nproc)
# Sanitized programs run several times slower, and the end-to-end tests drive the real program on
# the wall clock: under a sanitizer they run with half the neighbours and get up to three tries
# (a real fault fails every time).
TEST_JOBS := $(JOBS)
TEST_RETRY :=
ifneq ($(SANITIZE),)
TEST_JOBS := $(shell n=$(JOBS); echo $$(( (n + 1) / 2 )))
TEST_RETRY := --repeat until-pass:3
endif
# A shared machine's load comes and goes: each benchmark runs several times, interleaved with the
# others at random, and the medians are the figures to read.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	--benchmark_report_aggregates_only=true

.PHONY: all setup configure build run test bench clean

all: build

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DTESSEL_SANITIZE=$(SANITIZE) > $(BUILD).configure.log 2>&1 \
	  || { cat $(BUILD).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-demo.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RETRY) --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS) || exit 1; done

clean:
	rm -rf build build-*
