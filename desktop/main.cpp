// bubblefish: the game in a window. Its command line, its controls and its folders, checked before
// a window opens; then the player (player.cpp) until the window is closed.
#include "desktop/player.h"
#include "host/command_line/text.h"
#include "host/files/files.h"
#include "host/files/folders.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "bubblefish: %s\n", message.c_str());
    return 1;
}

bool isKeyName(const std::string &name) {
    return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN;
}

// A closed terminal ends the game as Esc does, so the recording is finished, not cut off.
volatile std::sig_atomic_t hangUpSeen = 0;
void onHangUp(int) {
    hangUpSeen = 1;
}

} // namespace

bool desktop::hungUp() {
    return hangUpSeen != 0;
}

int main(int argc, char **argv) {
    // Before SDL opens anything (its shader cache, say): a write past the file-size limit fails.
    host::failWritesPastTheSizeLimit();
    desktop::PlayerOptions options;
    std::string error;
    if (!desktop::parsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                     error)) {
        return fail(error);
    }
    if (options.help) {
        std::fputs(options.printed.c_str(), stdout);
        return 0;
    }
    desktop::KeyNames keys;
    desktop::KeyNames buttons;
    if (!desktop::loadControls(options, isKeyName, keys, buttons, error)) {
        return fail(error);
    }
    std::signal(SIGHUP, onHangUp);
    // Checked before a window opens, so that a recording never fails only at the end.
    if (!options.record.empty() && !host::checkOutput(options.record, error)) {
        return fail("--record: " + error);
    }
    if (!options.record.empty() && !options.config.empty() &&
        host::sameFile(options.record, options.config)) {
        return fail("--record: " + host::shownName(options.record) + " is the config file");
    }
    std::string dataFolder;
    if (!host::dataFolder(dataFolder, error) ||
        (options.captures.empty() &&
         !host::userFolder("XDG_PICTURES_DIR", "Pictures", options.captures, error))) {
        return fail(error);
    }
    // Checked before a window opens too: pictures and animations need a folder to go into.
    if (!host::checkFolders(options.captures, error)) {
        return fail("--captures: " + error);
    }
    desktop::Player player(options, keys, buttons, dataFolder);
    if (!player.open(error)) {
        return fail(error);
    }
    player.run();
    if (!player.finish(error)) {
        return fail(error);
    }
    return 0;
}
