# The verbs: make play, make test, make rom. Each installs what it needs first.
# CMake presets do the rest (cmake --list-presets).

JOBS ?= $(shell nproc)
ROM := build/gba/bubblefish.gba

.PHONY: play test rom host bench clean

rom:
	@scripts/install-packages.sh rom
	cmake --preset gba
	cmake --build --preset gba
	@echo "Cartridge: $(ROM)"

host:
	@scripts/install-packages.sh host
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

test:
	@scripts/install-packages.sh test
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory host
	ctest --preset host -j $(JOBS)

bench:
	@scripts/install-packages.sh test
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory host
	build/host/benchmarks/cycle_benchmark $(ROM) build/gba/bubblefish.elf

play: rom
	@scripts/install-packages.sh mgba
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: run make play on a desktop, or load $(ROM) into an emulator."; \
		exit 1; \
	fi
	/usr/games/mgba $(ROM)

clean:
	rm -rf build
