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
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf build build-*
