# The verbs: make play, make test, make rom. Each installs what it needs first.
# CMake presets do the rest (cmake --list-presets).

JOBS ?= $(shell nproc)
ROM := build/gba/bubblefish.gba

.PHONY: play play-rom test rom host web serve bench soak fuzz check clean

rom:
	@scripts/install-packages.sh rom
	cmake --preset gba
	cmake --build --preset gba
	@echo "Cartridge: $(ROM)"

host:
	@scripts/install-packages.sh play
	cmake --preset host
	cmake --build --preset host -j $(JOBS)

# The web page, under build/web. Emscripten's tools run on Node.js and find Debian's acorn here.
web:
	@scripts/install-packages.sh web
	cmake --preset web
	NODE_PATH=/usr/share/nodejs cmake --build --preset web
	@echo "Web page: build/web (make serve shows it)"

serve: web
	node web/serve.mjs build/web $(or $(PORT),8000)

test:
	@scripts/install-packages.sh test
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory web
	$(MAKE) --no-print-directory host
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	ctest --preset host -j $(JOBS)

bench:
	@scripts/install-packages.sh test
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory host
	build/host/benchmarks/cycle_benchmark $(ROM) build/gba/bubblefish.elf

# The desktop player: the same game code on the host build, in a window. The cartridge is built
# too, for make play-rom or an emulator of your own.
# clang-tidy and cppcheck over our own code.
check: host
	scripts/static-checks.sh

# The long soak: millions of frames of random input under the sanitizers, then the cartridge in
# the emulator. SOAK_SEED picks the input.
SOAK_SEED ?= 1
soak:
	@scripts/install-packages.sh test
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory host
	build/host/soak/bubblefish-soak --frames 5000000 --seed $(SOAK_SEED)
	build/host/soak/bubblefish-console-soak $(ROM) build/gba/bubblefish.elf --frames 300000 --seed $(SOAK_SEED)

play: rom host
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: make play needs a desktop with a display."; \
		echo "Without one, build/host/headless/bubblefish-run plays key scripts and writes pictures."; \
		exit 1; \
	fi
	build/host/desktop/bubblefish

# The cartridge in Debian's mGBA.
play-rom: rom
	@scripts/install-packages.sh emulator
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: load $(ROM) into an emulator on a desktop."; \
		exit 1; \
	fi
	/usr/games/mgba $(ROM)

clean:
	rm -rf build

# Each fuzzer for FUZZ_SECONDS (default 300), all at once.
FUZZ_SECONDS ?= 300
fuzz: host
	@pids=""; for name in keyscript runner_flags player_flags controls; do \
		scripts/fuzz.sh build/host/fuzz/fuzz_$$name fuzz/corpus/$$name build/host/fuzz-work/$$name $(FUZZ_SECONDS) \
			> build/host/fuzz-$$name.txt 2>&1 & pids="$$pids $$!"; \
	done; status=0; for pid in $$pids; do wait $$pid || status=1; done; \
	for name in keyscript runner_flags player_flags controls; do echo "$$name:"; cat build/host/fuzz-$$name.txt; done; \
	exit $$status
