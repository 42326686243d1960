# Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
#
# The two commands of the README: `make run` and `make test`.
BUILD    ?= build
# The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
# The libFuzzer harnesses: a third configuration, everything instrumented.
FUZZ_BUILD ?= build-fuzz
# Source-based coverage of the driver's code (`make coverage`).
COVERAGE_BUILD ?= build-coverage
# Seconds per harness for `make fuzz` (all harnesses run at once).
FUZZ_SECONDS ?= 600
# EDK II's source: Debian's edk2 source package of bookworm (2022.11), fetched
# once into the build tree; point EDK2_DIR at a tree of your own to use that
# one instead (its BaseTools are built in it).
EDK2_CACHE ?= $(BUILD)/edk2-source
EDK2_DIR   ?= $(abspath $(EDK2_CACHE))/edk2
# A second release, trixie's (2025.02), on which the plain build builds the
# package DSC alone: NAME=DIR pairs, fetched when they are the default one.
EDK2_TRIXIE_CACHE  ?= $(BUILD)/edk2-source-trixie
EDK2_PACKAGE_TREES ?= trixie=$(abspath $(EDK2_TRIXIE_CACHE))/edk2
PACKAGES := cmake ninja-build clang lld llvm libclang-rt-14-dev nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev \
            libbenchmark-dev python3 qemu-system-x86 openipmi libopenipmi-dev \
            dpkg-dev debian-archive-keyring build-essential nasm acpica-tools uuid-dev dmidecode
JOBS     ?= $(shell nproc)

CMAKE_EDK2 = -DEDK2_DIR=$(EDK2_DIR) "-DOSKAN_EDK2_PACKAGE_TREES=$(subst $(space),;,$(strip $(EDK2_PACKAGE_TREES)))"
space := $(subst ,, )

.PHONY: run test bench build build-sanitize build-fuzz build-coverage coverage fuzz configure deps edk2 clean qemu

deps:
	@Tools/scripts/ensure-packages.sh $(PACKAGES)

# Fetches EDK II's source unless EDK2_DIR names a tree of its own, and trixie's
# unless EDK2_PACKAGE_TREES leaves it out.
edk2: deps
	@if [ "$(EDK2_DIR)" = "$(abspath $(EDK2_CACHE))/edk2" ]; then Tools/scripts/fetch-edk2.sh $(EDK2_CACHE) bookworm; \
	elif [ ! -f "$(EDK2_DIR)/MdePkg/MdePkg.dec" ]; then echo "EDK2_DIR=$(EDK2_DIR) holds no MdePkg" >&2; exit 1; fi
	@case " $(EDK2_PACKAGE_TREES) " in *"=$(abspath $(EDK2_TRIXIE_CACHE))/edk2 "*) \
	  Tools/scripts/fetch-edk2.sh $(EDK2_TRIXIE_CACHE) trixie;; esac

$(BUILD)/build.ninja: Makefile | edk2
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EDK2)

configure: edk2 $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

$(SANITIZE_BUILD)/build.ninja: Makefile | edk2
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DOSKAN_SANITIZE=ON $(CMAKE_EDK2)

build-sanitize: edk2 $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

$(FUZZ_BUILD)/build.ninja: Makefile | edk2
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSKAN_FUZZ=ON $(CMAKE_EDK2)

build-fuzz: edk2 $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-harnesses

# Long runs of every harness at once; prints executions, coverage and findings.
fuzz: build-fuzz
	Tests/Fuzz/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

$(COVERAGE_BUILD)/build.ninja: Makefile | edk2
	cmake -S . -B $(COVERAGE_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSKAN_COVERAGE=ON $(CMAKE_EDK2)

build-coverage: edk2 $(COVERAGE_BUILD)/build.ninja
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)

# Line, branch, function and region coverage of Feature/ and Library/ (llvm-cov),
# from the host suite and, apart, from the fuzz corpora; reports in $(COVERAGE_BUILD)/coverage/.
coverage: build-coverage
	Tools/scripts/coverage.sh $(COVERAGE_BUILD) $(FUZZ_BUILD) $(JOBS)

# Only what the command runs: the firmware build is for the tests.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target bayslot-sim
	$(BUILD)/bin/bayslot-sim run

# The services timed on the default board and on generated boards of growing size.
bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bayslot-bench
	$(BUILD)/bin/bayslot-bench

# The host suite, the suite again under the sanitizers, then the fuzz build's
# tests: the reused-image check and each harness for OSKAN_FUZZ_SECONDS (20 s).
test: build build-sanitize build-fuzz
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(FUZZ_BUILD) -L fuzz --output-on-failure -j $(JOBS)

# Builds the firmware (BaseTools, OVMF with the driver, the package DSC), the
# BMC handler and the simulator, then compares every board of Scenarios/qemu
# in QEMU and in the simulator; each run's files in $(BUILD)/qemu-run/.
qemu: configure
	cmake --build $(BUILD) -j $(JOBS) --target firmware StorageMappingHandler bayslot-sim
	@for board in Scenarios/qemu/*.json; do \
	  $(BUILD)/bin/bayslot-sim compare --adapt $$board --keep $(BUILD)/qemu-run/$$(basename $$board .json) || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(COVERAGE_BUILD)
