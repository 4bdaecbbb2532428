# The two commands a new user runs: `make run` and `make test`.
# `make test-asan` and `make test-tsan` run the tests under the sanitizers, as CI does.
# `make run` installs and builds only the program; `make test` and `make bench` switch on the
# tests or the benchmarks in the same build folder and install what they need.
# `make install` (PREFIX, DESTDIR) and `make package` (three .debs: brisko, brisko-clean and
# python3-brisko, the Python module) install or package the program.
BUILD ?= build
PREFIX ?= /usr/local
# Which package set scripts/install-deps installs, and what the build folder builds.
DEPS = run
TESTS = OFF
BENCH = OFF
PYTHON = OFF
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"
# CI builds treat every compiler warning as an error.
WERROR := $(if $(CI),-DBRISKO_WERROR=ON,)
# Runs its arguments under a virtual display when there is no display.
ON_DISPLAY = $(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(XVFB))
CTEST := ctest --output-on-failure --timeout 600 -j $(JOBS)

# Sanitizer runs: every finding fails the test that made it.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer-suppressions/lsan.txt \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: all deps configure build run install package test test-asan test-tsan bench fuzz \
  fuzz-build fuzz-merge clean screenshot

all: build

deps:
	@scripts/install-deps $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBRISKO_BUILD_TESTS=$(TESTS) \
	  -DBRISKO_BUILD_BENCH=$(BENCH) -DBRISKO_PYTHON=$(PYTHON) $(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. To run Brisko on a virtual display, use:  xvfb-run -a $(BUILD)/src/app/brisko"; \
	  exit 1; \
	fi
	$(BUILD)/src/app/brisko

# Installs the program, its menu entry, icons and metainfo under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# $(BUILD)/brisko_<version>_<architecture>.deb and brisko-clean_<version>_<architecture>.deb
# (install under /usr; brisko-clean links no Qt), then lintian's verdict on both.
package: DEPS = package
package: PYTHON = ON
package: build
	@cmake --build $(BUILD) --target brisko_deb_doc
	rm -f $(BUILD)/brisko_*.deb $(BUILD)/brisko-clean_*.deb $(BUILD)/python3-brisko_*.deb
	cd $(BUILD) && cpack
	lintian $(BUILD)/brisko_*.deb $(BUILD)/brisko-clean_*.deb $(BUILD)/python3-brisko_*.deb

test: DEPS = test
test: TESTS = ON
test: PYTHON = ON
test: build
	cd $(BUILD) && $(ON_DISPLAY) $(CTEST)

# The README's pictures of the window (docs/brisko.png, docs/brisko-dark.png), under Xvfb.
screenshot: DEPS = test
screenshot: TESTS = ON
screenshot: build
	scripts/screenshot $(BUILD)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: DEPS = test
test-asan: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_BUILD_TESTS=ON \
	  -DBRISKO_SANITIZE=address,undefined -DBRISKO_BUILD_BENCH=OFF $(WERROR) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && $(ASAN_ENV) $(ON_DISPLAY) $(CTEST)

# The two-thread paths (validation and the quick sort, with the rest of the steps' tests)
# under ThreadSanitizer.
test-tsan: DEPS = test
test-tsan: deps
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISKO_BUILD_TESTS=ON \
	  -DBRISKO_SANITIZE=thread -DBRISKO_BUILD_BENCH=OFF $(WERROR) >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target steps_tests
	cd build-tsan && $(TSAN_ENV) $(CTEST) -L steps

bench: DEPS = bench
bench: BENCH = ON
bench: PYTHON = ON
bench: build
	$(BUILD)/bench/brisko_bench
	$(BUILD)/bench/review_bench
	$(BUILD)/bench/domains_bench
	$(BUILD)/bench/table_bench
	-$(BUILD)/bench/sort_shapes
	python3 bench/compare.py $(BUILD)
	python3 bench/big_list.py $(BUILD)
	/usr/bin/python3 bench/dask_bench.py $(BUILD)

# Fuzzing (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in its own build
# folder. Each target runs FUZZ_SECONDS on a working copy of its corpus in
# $(FUZZ_BUILD)/corpus/<name>; fuzz/corpus/ stays as committed. Crashing inputs land in
# $(FUZZ_BUILD)/findings/<name>/. `make fuzz-merge` adds to fuzz/corpus/ only the working
# inputs that reach code the committed ones do not (edges only, not how often each runs, so
# the committed corpora stay small).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= loader keywords pattern duplicates sorts table
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

fuzz-build:
	@scripts/install-deps fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DBRISKO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t && \
	  cp -a fuzz/corpus/$$t/. $(FUZZ_BUILD)/corpus/$$t/ && \
	  case $$t in pattern) len=-max_len=64;; *) len=;; esac && \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s" && \
	  $(FUZZ_ENV) $(FUZZ_BUILD)/fuzz/fuzz_$$t $$len -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

fuzz-merge: fuzz-build
	@for t in $(FUZZ_TARGETS); do \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -merge=1 -use_counters=0 fuzz/corpus/$$t $(FUZZ_BUILD)/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-asan build-tsan $(FUZZ_BUILD)
