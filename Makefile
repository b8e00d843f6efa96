# The verbs: make play, make test, make rom; make runner, web, serve, board, bench, soak, fuzz,
# check, dist, install, uninstall, host, play-rom and clean for the rest (make help lists them).
# Each installs the Debian packages it needs first. CMake presets do the building
# (cmake --list-presets).

JOBS ?= $(shell nproc)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
# The folders the presets build in and write the cartridge and the page to (CMakePresets.json,
# which the test Build.TheMakefileNamesThePresetsFolders holds these to), for running what they
# built; the scripts get them from here.
HOST_BUILD := build/host
GBA_BUILD := build/gba
WEB_BUILD := build/web
ROM := $(GBA_BUILD)/bubblefish.gba
ELF := $(GBA_BUILD)/bubblefish.elf
MULTIBOOT := $(GBA_BUILD)/bubblefish_mb.gba
MULTIBOOT_ELF := $(GBA_BUILD)/bubblefish_mb.elf
export GBA_BUILD HOST_BUILD WEB_BUILD
SOAK_SEED ?= 1
SOAK_FRAMES ?= 10000000
FUZZ_SECONDS ?= 300
export FUZZ_SECONDS

# Where make install puts the programs: PREFIX, under DESTDIR when it is given (as packaging does).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: help play play-rom retroarch test rom runner host web serve board bench soak fuzz check dist install \
        uninstall clean

# PORT and BOARD_FLAGS reach the recipes as the environment, never as text of their command lines:
# a PORT is checked to be a number, and BOARD_FLAGS is split at spaces and nothing else (a '&' or
# a ';' in a database address is the address's own).
export PORT BOARD_FLAGS
CHECK_PORT = case "$${PORT:-$(1)}" in ''|*[!0-9]*) echo "PORT is a port number, not '$$PORT'" >&2; exit 2 ;; esac

# Bare make, or make help: the verbs, a line each.
help:
	@echo "make play      install what is missing, build, and start the game in a window"
	@echo "make test      install what is missing, build everything, run every test"
	@echo "make rom       the cartridge image, $(ROM), and the multiboot image beside it"
	@echo "make runner    the headless runner alone, $(HOST_BUILD)/headless/bubblefish-run"
	@echo "make web       the web page, in $(WEB_BUILD)"
	@echo "make serve     the web page on http://127.0.0.1:8000/ (PORT=N for another port)"
	@echo "make board     the board of the fastest wins with the page, on http://127.0.0.1:8080/"
	@echo "               (PORT=N for another port, BOARD_FLAGS='...' for the board's flags)"
	@echo "make bench     the cartridge's cycles and what every face costs, beside its peers"
	@echo "make soak      ten million frames of random play under the sanitizers, then the cartridge"
	@echo "make fuzz      each fuzzer for FUZZ_SECONDS (300)"
	@echo "make check     clang-tidy and cppcheck over the code"
	@echo "make dist      a release in build/dist: the cartridge, the page, a tarball and a .deb"
	@echo "make install   the desktop player and the runner under PREFIX (/usr/local); make uninstall"
	@echo "make host      the whole host build: the programs, the tests and the tools"
	@echo "make play-rom  the cartridge in Debian's mGBA"
	@echo "make retroarch the libretro core in Debian's RetroArch, with its states and rewind"
	@echo "make clean     remove build/"

# The cartridge: $(ROM), with bubblefish.elf beside it.
rom:
	@scripts/install-packages.sh rom
	cmake --preset gba
	cmake --build --preset gba
	@echo "Cartridge: $(ROM); multiboot image: $(MULTIBOOT)"

# The host build for playing: the desktop player and the runner, configured with no test tool
# (a build folder that make test configured keeps its tests).
PLAYER_CONFIGURE := cmake --preset host
# What make install and make dist put in place: the programs, the board, the icons and the libretro
# core.
INSTALLED_TARGETS := bubblefish bubblefish-run bubblefish-board icons bubblefish_libretro
# The whole host build: the programs, the tests and tools, with the cartridge and the page the
# tests use (the test preset builds them by their own presets).
host:
	@scripts/install-packages.sh test
	cmake --preset test
	cmake --build --preset test

# The desktop player: the same game code on the host build, in a window. Only what it needs is
# installed and built (make rom builds the cartridge, make play-rom plays it).
play:
	@scripts/install-packages.sh play
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target bubblefish
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: make play needs a desktop with a display."; \
		echo "Without one, make runner builds $(HOST_BUILD)/headless/bubblefish-run, which plays key scripts and writes pictures."; \
		exit 1; \
	fi
	$(HOST_BUILD)/desktop/bubblefish

# The headless runner alone, for a machine with no display: key scripts in, pictures out.
runner:
	@scripts/install-packages.sh play
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target bubblefish-run
	@echo "Runner: $(HOST_BUILD)/headless/bubblefish-run (--help lists its flags)"

# The libretro core in Debian's RetroArch, as it is built: the build's folder is RetroArch's cores
# folder and descriptions folder (appended to the player's own settings), so that RetroArch knows
# what the core can do and allows its states and rewind.
retroarch:
	@scripts/install-packages.sh retroarch
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target bubblefish_libretro
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: make retroarch needs a desktop with a display."; \
		exit 1; \
	fi
	retroarch --appendconfig $(HOST_BUILD)/libretro/retroarch.cfg -L $(HOST_BUILD)/libretro/bubblefish_libretro.so

# The cartridge in Debian's mGBA.
play-rom: rom
	@scripts/install-packages.sh emulator
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "No display is available: load $(ROM) into an emulator on a desktop."; \
		exit 1; \
	fi
	@# mgba-sdl waits on its sound device; with none (no sound card, no sound server) SDL's dummy
	@# driver stands in, or the window stays black.
	@if [ ! -d /dev/snd ] && [ -z "$$PULSE_SERVER" ] && \
	    [ ! -S "$${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] && \
	    [ ! -S "$${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then \
		echo "No sound device: mGBA plays without sound."; \
		SDL_AUDIODRIVER=dummy /usr/games/mgba $(ROM); \
	else \
		/usr/games/mgba $(ROM); \
	fi

# The web page, under $(WEB_BUILD). Emscripten's tools run on Node.js and find Debian's acorn here.
web:
	@scripts/install-packages.sh web
	cmake --preset web
	cmake --build --preset web
	@# What a browser that takes gzip fetches of it: the gzip copy of each file, or the file.
	@total=0; for file in $$(cat $(WEB_BUILD)/page-files.txt); do \
		if [ -f "$(WEB_BUILD)/$$file.gz" ]; then file="$$file.gz"; fi; \
		total=$$((total + $$(stat -c %s "$(WEB_BUILD)/$$file"))); \
	done; \
	commas() { echo "$$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }; \
	echo "Web page: $(WEB_BUILD) (make serve shows it), $$(commas $$total) bytes as a browser fetches it, the program $$(commas $$(stat -c %s $(WEB_BUILD)/bubblefish.wasm.gz)) of them"

# The page as the board serves its files, the board's page alone: no database, no runner.
serve: web
	@scripts/install-packages.sh board
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target bubblefish-board
	@$(call CHECK_PORT,8000)
	$(HOST_BUILD)/board/bubblefish-board --page-only --page $(WEB_BUILD) --listen "127.0.0.1:$${PORT:-8000}"

# The board of the fastest wins with the page, on this machine: SQLite in the user's data folder
# unless BOARD_FLAGS says otherwise (--data DIR, --database postgresql://…; see --help).
board: web
	@scripts/install-packages.sh board
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target bubblefish-board bubblefish-run
	@$(call CHECK_PORT,8080)
	set -f; $(HOST_BUILD)/board/bubblefish-board --page $(WEB_BUILD) --listen "127.0.0.1:$${PORT:-8080}" $$BOARD_FLAGS

# Everything built, every test run: the test workflow (cmake --workflow --preset test).
test:
	@scripts/install-packages.sh test
	cmake --workflow --preset test

# clang-tidy and cppcheck over our own code.
check: host
	@scripts/install-packages.sh check
	scripts/static-checks.sh

# The cartridge's cycles, measured in the emulator; the host build's speed against the
# emulator's, on the same key scripts; then what the desktop player (under a virtual display) and
# the page (in headless Chromium) cost on a still screen and in play.
bench:
	@scripts/install-packages.sh bench
	$(MAKE) --no-print-directory host
	@$(HOST_BUILD)/headless/bubblefish-run --frames 600 --save-state $(HOST_BUILD)/bench.state
	@echo "A saved state: $$(stat -c %s $(HOST_BUILD)/bench.state) bytes"
	$(HOST_BUILD)/benchmarks/cycle_benchmark $(ROM) $(ELF)
	$(HOST_BUILD)/benchmarks/cycle_benchmark $(MULTIBOOT) $(MULTIBOOT_ELF)
	$(HOST_BUILD)/benchmarks/speed_benchmark $(ROM) $(ELF)
	$(HOST_BUILD)/benchmarks/libretro_benchmark $(HOST_BUILD)/libretro/bubblefish_libretro.so
	$(HOST_BUILD)/benchmarks/libretro_benchmark "$$(dpkg -L libretro-mgba | grep '/mgba_libretro\.so$$')" $(ROM)
	benchmarks/desktop.sh $(HOST_BUILD)/desktop/bubblefish
	BUBBLEFISH_BOARD=$(HOST_BUILD)/board/bubblefish-board node benchmarks/page.mjs $(WEB_BUILD)
	node benchmarks/board.mjs $(HOST_BUILD)/board/bubblefish-board $(HOST_BUILD)/tests/board-keys \
		$(HOST_BUILD)/headless/bubblefish-run $(HOST_BUILD)/board-bench 100 5 $(WEB_BUILD)
	node benchmarks/board_million.mjs $(HOST_BUILD)/board/bubblefish-board $(HOST_BUILD)/tests/board-seed \
		$(HOST_BUILD)/tests/board-keys $(HOST_BUILD)/headless/bubblefish-run $(HOST_BUILD)/board-million 1000000

# The long soak: ten million frames of random input under the sanitizers, then the cartridge in
# the emulator. SOAK_SEED picks the input, SOAK_FRAMES the length of the first.
soak:
	$(MAKE) --no-print-directory host
	$(HOST_BUILD)/soak/bubblefish-soak --frames $(SOAK_FRAMES) --seed $(SOAK_SEED)
	$(HOST_BUILD)/soak/bubblefish-console-soak $(ROM) $(ELF) --frames 300000 --seed $(SOAK_SEED)

# Each fuzzer for FUZZ_SECONDS, all at once.
fuzz: host
	cmake --build --preset test --target fuzz

# A release: the cartridge, the web page as a zip and the Linux programs as a tarball, with their
# checksums, in build/dist. Two runs from the same commit give the same bytes.
dist:
	@scripts/install-packages.sh dist
	$(MAKE) --no-print-directory rom
	$(MAKE) --no-print-directory web
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target $(INSTALLED_TARGETS)
	scripts/dist.sh

# The desktop player and the runner, their desktop entry, icon and manual pages, as a Debian
# program is laid out: make install PREFIX=/usr/local DESTDIR=/tmp/stage. make uninstall takes
# them away again.
install:
	@scripts/install-packages.sh install
	$(PLAYER_CONFIGURE)
	cmake --build --preset host --target $(INSTALLED_TARGETS)
	scripts/install.sh "$(DESTDIR)" "$(PREFIX)"

uninstall:
	scripts/install.sh --uninstall "$(DESTDIR)" "$(PREFIX)"

clean:
	rm -rf build
