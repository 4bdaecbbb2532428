# The two commands a new user runs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. To run Brisko on a virtual display, use:  xvfb-run -a $(BUILD)/src/app/brisko"; \
	  exit 1; \
	fi
	$(BUILD)/src/app/brisko

test: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS); \
	else \
	  cd $(BUILD) && ctest --output-on-failure -j $(JOBS); \
	fi

bench: build
	$(BUILD)/bench/brisko_bench
	python3 bench/compare.py $(BUILD)

clean:
	rm -rf $(BUILD)
