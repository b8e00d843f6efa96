// Bubble Fish as a libretro core (bubblefish_libretro.so), for RetroArch and every other libretro
// frontend: the game is built in, so it needs no content. The frontend reads the joypad and shows
// the picture; the play is the session's, as on the desktop and the page. The frontend's own
// rewind, fast-forward, pause and save states go through retro_serialize and retro_unserialize,
// whose bytes are this game's own state files: a state RetroArch saves loads in bubblefish-run
// --load-state, and the runner's --save-state loads in RetroArch.
#include "host/colour.h"
#include "host/command_line/text.h"
#include "host/shown_picture.h"
#include "host/state/state.h"
#include "release.h"
#include "session/controls.h"
#include "session/play.h"

#include <libretro.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

session::Play play;
std::array<std::uint32_t, SCREEN_PIXELS> picture; // XRGB8888, as the frontend is told
host::ShownPicture shown;                         // which rows of `picture` are the console's
bool canDupe = false;      // the frontend shows the last picture again when sent none
std::size_t stateSize = 0; // every state of this build is of one size

retro_environment_t environment = nullptr;
retro_video_refresh_t showPicture = nullptr;
retro_input_poll_t pollInput = nullptr;
retro_input_state_t inputState = nullptr;

// The joypad's buttons the game reads, as the console's keys.
struct Button {
    unsigned id;
    u16 key;
};
constexpr Button BUTTONS[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, KEY_UP},       {RETRO_DEVICE_ID_JOYPAD_DOWN, KEY_DOWN},
    {RETRO_DEVICE_ID_JOYPAD_A, KEY_A},         {RETRO_DEVICE_ID_JOYPAD_B, KEY_B},
    {RETRO_DEVICE_ID_JOYPAD_START, KEY_START}, {RETRO_DEVICE_ID_JOYPAD_SELECT, KEY_SELECT},
};

// A button as the frontend lists it: what it does, and the console's button for a face button
// ("Eat (A)").
std::string descriptionOf(u16 key) {
    std::string text = host::capitalised(session::doesOf(key));
    for (const session::ConsoleKeyName &name : session::CONSOLE_KEYS) {
        if (name.key == key && (key == KEY_A || key == KEY_B)) {
            text += " (" + host::capitalised(name.name) + ")";
        }
    }
    return text;
}

u16 heldKeys() {
    u16 keys = 0;
    for (const Button &button : BUTTONS) {
        if (inputState(0, RETRO_DEVICE_JOYPAD, 0, button.id) != 0) {
            keys |= button.key;
        }
    }
    return keys;
}

// The frame's picture: only the rows that changed are converted, and a still frame, where the
// frontend can show the last picture again, is not sent at all.
void sendPicture() {
    const u16 *pixels = play.picture();
    const host::RowSpan rows = shown.update(pixels, play.pictureStores());
    if (rows.count == 0 && canDupe) {
        showPicture(nullptr, SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * sizeof picture[0]);
        return;
    }
    shown.eachChangedPixel(rows, [&](std::size_t i) {
        unsigned char rgb[3];
        host::toRgb(pixels[i], rgb);
        picture[i] = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
    });
    showPicture(picture.data(), SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * sizeof picture[0]);
}

// A new game on the console, as a power-on or a frontend's state gives it: nothing of what was
// shown is taken for it.
void newPicture() {
    shown.restored();
}

} // namespace

extern "C" {

RETRO_API unsigned retro_api_version() {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    bool noContent = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noContent);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) {
    showPicture = callback;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t) {}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) {
    pollInput = callback;
}
RETRO_API void retro_set_input_state(retro_input_state_t callback) {
    inputState = callback;
}

RETRO_API void retro_init() {}
RETRO_API void retro_deinit() {}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    *info = {};
    info->library_name = "Bubble Fish";
    info->library_version = BUBBLEFISH_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info) {
    *info = {};
    info->geometry = {SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH, SCREEN_HEIGHT,
                      static_cast<float>(SCREEN_WIDTH) / SCREEN_HEIGHT};
    info->timing.fps = static_cast<double>(CPU_CLOCK_HZ) / CYCLES_PER_FRAME;
    info->timing.sample_rate = 32768.0; // the game makes no sound
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    play.powerOn(false);
    newPicture();
}

RETRO_API bool retro_load_game(const retro_game_info *) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        return false;
    }
    // The words stay for as long as the core is loaded: a frontend may keep the pointers.
    static std::array<std::string, std::size(BUTTONS)> descriptions;
    retro_input_descriptor descriptors[std::size(BUTTONS) + 1] = {};
    for (std::size_t i = 0; i < std::size(BUTTONS); ++i) {
        descriptions[i] = descriptionOf(BUTTONS[i].key);
        descriptors[i] = {0, RETRO_DEVICE_JOYPAD, 0, BUTTONS[i].id, descriptions[i].c_str()};
    }
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
    bool dupes = false;
    canDupe = environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &dupes) && dupes;
    // The frontend rewinds through the states: the play keeps no history of its own.
    play.keepForRewind(false);
    play.powerOn(false);
    shown.forget();
    stateSize = host::saveState().size();
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) {
    return false;
}
RETRO_API void retro_unload_game() {}

// One display frame of play with the joypad's keys, and its picture. The frontend rewinds,
// fast-forwards and pauses itself, through the states.
RETRO_API void retro_run() {
    pollInput();
    session::FrameWatcher frames;
    play.displayFrame({heldKeys(), false, false}, 1, frames);
    sendPicture();
}

RETRO_API size_t retro_serialize_size() {
    return stateSize;
}

RETRO_API bool retro_serialize(void *data, size_t size) {
    const std::string bytes = host::saveState();
    if (size < bytes.size()) {
        return false;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return true;
}

// A state with the loader's every check: one of another build, damaged or impossible is refused
// and the game goes on as it was. A plain restore, with no undo and no notice, since a frontend's
// rewind and run-ahead restore one every frame. A buffer longer than a state is taken for the
// state its first bytes are (a frontend may hand over more than it was given).
RETRO_API bool retro_unserialize(const void *data, size_t size) {
    if (data == nullptr) {
        return false;
    }
    std::string error;
    const std::string_view bytes(static_cast<const char *>(data), std::min(size, stateSize));
    if (!play.restore(bytes, error)) {
        return false;
    }
    newPicture();
    return true;
}

RETRO_API unsigned retro_get_region() {
    return RETRO_REGION_NTSC;
}
RETRO_API void *retro_get_memory_data(unsigned) {
    return nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned) {
    return 0;
}
RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}

} // extern "C"
