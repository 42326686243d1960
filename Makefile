# The two commands of the README: `make run` and `make test`.
BUILD    ?= build
PACKAGES := cmake ninja-build clang lld nlohmann-json3-dev libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev \
            python3 qemu-system-x86 ovmf openipmi libopenipmi-dev mtools dosfstools
JOBS     ?= $(shell nproc)

.PHONY: run test build configure deps clean qemu

deps:
	@Tools/scripts/ensure-packages.sh $(PACKAGES)

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/bayslot-sim run

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Boots the firmware images on every QEMU topology; logs in $(BUILD)/qemu-run/.
qemu: build
	@for topology in Tools/Qemu/topologies/*.json; do \
	  python3 Tools/Qemu/run_qemu.py --topology $$topology --images $(BUILD)/firmware \
	    --handler $(BUILD)/lib/StorageMappingHandler.so --out $(BUILD)/qemu-run/$$(basename $$topology .json) || exit 1; \
	done

clean:
	rm -rf $(BUILD)
