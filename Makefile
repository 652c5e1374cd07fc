# The front door. Every target first installs the Debian packages that it needs and lacks.
#
#   make build      the importable package, in build/python/velkin
#   make demo       solve the first example
#   make test       every test
#   make test-debian13  every test of a clean clone on Debian 13, in a root made in DEBIAN13_ROOT=
#                   (once, and then reused), and this system's NumPy under a module built against
#                   Debian 13's NumPy 2; as root
#   make sanitize   the tests under AddressSanitizer and UBSan
#   make fuzz       random calls of the C interface and random solves, FUZZ_CASES= of each,
#                   from FUZZ_SEED=
#   make wheel-test install the wheel into a new virtual environment and test it there
#   make bench      the benchmarks
#   make docs       write docs/options.md from the option registry
#   make lint       clang-format (make format mends what it finds) and clang-tidy
#
# PYTHON= chooses the interpreter, JOBS= the number of parallel jobs.

JOBS ?= $(shell nproc)
FUZZ_CASES ?= 10000
FUZZ_SEED ?= 1
DEBIAN13_ROOT ?= /var/tmp/velkin-debian13

# Looked up at each use, because NumPy may only just have been installed.
PYTHON ?= $(shell for python in python3 /usr/bin/python3; do \
            $$python -c 'import numpy, sys; print(sys.executable)' 2>/dev/null && break; done)

BUILD_PACKAGES := g++ cmake ninja-build libtbb-dev libfmt-dev python3-dev python3-numpy
TEST_PACKAGES := $(BUILD_PACKAGES) libgtest-dev libgmock-dev python3-pytest python3-scipy \
                 mypy python3-distributed
DEBIAN13_PACKAGES := $(TEST_PACKAGES) debootstrap git
FUZZ_PACKAGES := $(BUILD_PACKAGES) clang-14 libclang-rt-14-dev libopenblas-dev
WHEEL_PACKAGES := $(TEST_PACKAGES) python3-pip python3-setuptools python3-venv python3-wheel
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev libopenblas-dev python3-scipy
FORMAT_PACKAGES := clang-format
LINT_PACKAGES := $(BUILD_PACKAGES) $(FORMAT_PACKAGES) clang-tidy

SOURCES = $(shell find $(wildcard src include tests bench examples) -name '*.[ch]' -o -name '*.[ch]pp')

# $(call configure,<build directory>,<CMake options>)
configure = cmake -S . -B $(1) -G Ninja --log-level=WARNING \
            -DPython_EXECUTABLE=$$(command -v $(PYTHON)) -DVELKIN_WERROR=$(if $(CI),ON,OFF) $(2)

# The interpreter is not instrumented, so the sanitizer's runtime has to be loaded before it.
SANITIZED_PYTHON = ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" $(PYTHON)

.PHONY: build demo test test-debian13 sanitize fuzz wheel-test bench docs lint format clean

packages-%:
	@tools/install-packages $($*_PACKAGES)

build: packages-BUILD
	$(call configure,build)
	cmake --build build -j $(JOBS) --target velkin-py

demo: build
	PYTHONPATH=build/python $(PYTHON) examples/first_problem.py

test: packages-TEST
	$(call configure,build,-DVELKIN_BUILD_TESTS=ON)
	cmake --build build -j $(JOBS)
	ctest --test-dir build -j $(JOBS) --output-on-failure
	PYTHONPATH=$(CURDIR)/build/python $(PYTHON) -m pytest

test-debian13: packages-DEBIAN13
	tools/test-debian13 $(DEBIAN13_ROOT) JOBS=$(JOBS) $(if $(CI),CI=$(CI))
	$(call configure,build/numpy2,-DPython_NumPy_INCLUDE_DIR=$$(chroot $(DEBIAN13_ROOT) \
	  python3 -c 'import numpy; print(numpy.get_include())' | sed 's|^|$(DEBIAN13_ROOT)|'))
	cmake --build build/numpy2 -j $(JOBS) --target velkin-py
	PYTHONPATH=$(CURDIR)/build/numpy2/python $(PYTHON) -m pytest

sanitize: packages-TEST
	$(call configure,build/sanitize,-DVELKIN_BUILD_TESTS=ON -DVELKIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=None)
	cmake --build build/sanitize -j $(JOBS)
	ctest --test-dir build/sanitize -j $(JOBS) --output-on-failure
	PYTHONPATH=$(CURDIR)/build/sanitize/python $(SANITIZED_PYTHON) -m pytest

fuzz: packages-FUZZ build
	CC=clang-14 CXX=clang++-14 \
	  $(call configure,build/fuzz,-DVELKIN_FUZZ=ON -DVELKIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=None)
	cmake --build build/fuzz -j $(JOBS) --target fuzz-tivak
	OPENBLAS_NUM_THREADS=1 build/fuzz/tests/fuzz/fuzz-tivak -seed=$(FUZZ_SEED) -verbosity=0 \
	  -runs=$(FUZZ_CASES) -max_len=1024 -len_control=0 -timeout=60 \
	  -print_funcs=0 -print_final_stats=1 -artifact_prefix=build/fuzz/
	OPENBLAS_NUM_THREADS=1 VELKIN_LOG=error PYTHONPATH=build/python:tests \
	  $(PYTHON) tests/fuzz/random_solves.py --seed $(FUZZ_SEED) --cases $(FUZZ_CASES)

wheel-test: packages-WHEEL
	rm -rf build/venv
	$(PYTHON) -m venv --system-site-packages build/venv
	build/venv/bin/python -m pip install --no-build-isolation --no-index --no-deps .
	build/venv/bin/python -m pytest

bench: packages-BENCH
	$(call configure,build,-DVELKIN_BUILD_BENCHMARKS=ON)
	cmake --build build -j $(JOBS) --target velkin-py benchmarks
	for program in build/bench/bench-*; do $$program || exit; done
	PYTHONPATH=build/python:tests $(PYTHON) bench/table.py
	PYTHONPATH=build/python $(PYTHON) bench/factor.py
	PYTHONPATH=build/python:tests $(PYTHON) bench/solves.py
	PYTHONPATH=build/python:tests $(PYTHON) bench/methods.py

docs: build
	PYTHONPATH=build/python $(PYTHON) tools/options_reference.py > docs/options.md

lint: packages-LINT
	@clang-format --dry-run --Werror $(SOURCES)
	$(call configure,build)
	@# The build's compile commands, less the flags that only GCC knows.
	@mkdir -p build/clang-tidy
	sed 's/ -mtls-dialect=gnu2//g' build/compile_commands.json > build/clang-tidy/compile_commands.json
	find src -name '*.cpp' | xargs -n 1 -P $(JOBS) clang-tidy -p build/clang-tidy --quiet \
	  --extra-arg=-fno-caret-diagnostics

format: packages-FORMAT
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
