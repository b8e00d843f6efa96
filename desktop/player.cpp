// bubblefish: the game in a window. The host build's simulated console runs one display frame at
// a time, paced by the real clock at the console's rate (280,896 cycles of 2^24 Hz: about 59.73
// frames a second), sleeping between frames rather than spinning.
#include "desktop/controls.h"
#include "desktop/folders.h"
#include "desktop/notices.h"
#include "desktop/window.h"
#include "host/colour.h"
#include "host/command_line/text.h"
#include "host/console/console.h"
#include "host/files/files.h"
#include "host/files/gif.h"
#include "host/files/png.h"
#include "host/files/saved_files.h"
#include "host/keyscript.h"
#include "host/state/state.h"
#include "session/play.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "bubblefish: %s\n", message.c_str());
    return 1;
}

bool isKeyName(const std::string &name) {
    return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN;
}

// Key or button -> console key mask, from the names, as SDL looks them up.
template <typename Code, typename Lookup>
std::map<Code, u16> codesOf(const desktop::KeyNames &names, Lookup lookup) {
    std::map<Code, u16> map;
    for (const auto &[mask, list] : names) {
        for (const std::string &name : list) {
            map[lookup(name.c_str())] |= mask;
        }
    }
    return map;
}

u16 controllerKeys(const std::map<SDL_JoystickID, SDL_GameController *> &controllers,
                   const std::map<SDL_GameControllerButton, u16> &buttons) {
    u16 held = 0;
    for (const auto &[id, controller] : controllers) {
        for (const auto &[button, mask] : buttons) {
            if (SDL_GameControllerGetButton(controller, button) != 0) {
                held |= mask;
            }
        }
        const Sint16 stick = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
        held |= stick < -16000 ? KEY_UP : stick > 16000 ? KEY_DOWN : 0;
    }
    return held;
}

// A closed terminal ends the game as Esc does, so the recording is finished, not cut off.
volatile std::sig_atomic_t hungUp = 0;
void onHangUp(int) {
    hungUp = 1;
}

class Player {
  public:
    // `dataFolder` holds the saved states.
    Player(const desktop::PlayerOptions &options, const desktop::KeyNames &keys,
           const desktop::KeyNames &buttons, std::string dataFolder)
        : options_(options), dataFolder_(std::move(dataFolder)),
          keys_(codesOf<SDL_Scancode>(keys, SDL_GetScancodeFromName)),
          buttons_(
              codesOf<SDL_GameControllerButton>(buttons, SDL_GameControllerGetButtonFromString)) {
        for (const desktop::PlayerKey &own : desktop::PLAYER_KEYS) {
            ownKeys_[SDL_GetKeyFromName(own.name)] = &own;
            if (own.action == desktop::PlayerAction::Rewind) {
                rewindKey_ = SDL_GetScancodeFromName(own.name);
            } else if (own.action == desktop::PlayerAction::FastForward) {
                fastForwardKey_ = SDL_GetScancodeFromName(own.name);
            }
        }
    }
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;
    bool open(std::string &error);
    void run();
    bool finish(std::string &error);

  private:
    void handle(const SDL_Event &event);
    void handleKey(const SDL_Keysym &key);
    u16 heldKeys();
    void playFrame(u16 held);
    void tick();
    void setPaused(bool paused, bool byFocus);
    void saveSlot(int slot);
    void loadSlot(int slot);
    void undoLoad();
    void undoSave();
    void beginNewStretch(const std::string &done);
    void toggleGif();
    void saveScreenshot();
    const std::string &capturesFolder() const { return options_.captures; }
    std::string slotPath(int slot) const {
        return dataFolder_ + "/slot-" + std::to_string(slot) + ".state";
    }
    void saveRecording();
    void notify(const std::string &text, bool error = false, const std::string &log = "",
                bool logged = true);
    void present();
    std::string noticeText(bool &error) const;
    bool held(SDL_Scancode scancode) const { return SDL_GetKeyboardState(nullptr)[scancode] != 0; }

    desktop::PlayerOptions options_;
    std::string dataFolder_;
    std::map<SDL_Scancode, u16> keys_;
    std::map<SDL_GameControllerButton, u16> buttons_;
    std::map<SDL_Keycode, const desktop::PlayerKey *> ownKeys_;
    SDL_Scancode rewindKey_ = SDL_SCANCODE_UNKNOWN;      // held
    SDL_Scancode fastForwardKey_ = SDL_SCANCODE_UNKNOWN; // held
    std::map<SDL_JoystickID, SDL_GameController *> controllers_;
    desktop::Window window_;
    desktop::FramePacer pacer_;
    session::Play play_;
    std::uint64_t recordedUpTo_ = 0; // frames of the recording already on disk
    host::GifWriter gif_;
    std::string gifPath_;
    std::uint64_t gifFrames_ = 0;
    u16 tapped_ = 0; // keys pressed since the last frame, so a short tap still counts
    bool quit_ = false;
    bool paused_ = false;
    bool pausedByFocus_ = false;
    // What a slip would cost: the console as it was before the last load (after an undo, as it
    // was before the undo, so F5 again puts the load back), and the slot the last save wrote
    // over, as it was (slot 0 for none).
    std::string beforeLoad_;
    int savedSlot_ = 0;
    bool slotExisted_ = false;
    std::string slotBefore_;
    std::string notice_;
    bool noticeIsError_ = false;
    Uint64 noticeUntil_ = 0;
};

Player::~Player() {
    for (auto &[id, controller] : controllers_) {
        SDL_GameControllerClose(controller);
    }
}

// Full screen is asked for once the window is open, as F11 does, so that where the window
// manager does not grant it the window is put back in the same way.
bool Player::open(std::string &error) {
    if (!window_.open(options_.scale, error)) {
        return false;
    }
    if (options_.fullscreen) {
        window_.toggleFullScreen();
    }
    return true;
}

// The bar shows the short text; the log (stdout, or stderr for an error) gets `log`, which may
// name whole paths, or the text itself. A notice that is only shown while a key is held, and
// changes every frame, logs nothing: pass logged false.
void Player::notify(const std::string &text, bool error, const std::string &log, bool logged) {
    notice_ = text;
    noticeIsError_ = error;
    noticeUntil_ = SDL_GetPerformanceCounter() + 2 * SDL_GetPerformanceFrequency();
    if (logged) {
        std::fprintf(error ? stderr : stdout, "bubblefish: %s\n",
                     (log.empty() ? text : log).c_str());
        std::fflush(stdout);
    }
}

void Player::setPaused(bool paused, bool byFocus) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    pausedByFocus_ = paused && byFocus;
    window_.invalidate();
    window_.setTitle(paused ? "Bubble Fish (paused)" : "Bubble Fish");
    if (paused) {
        notify("Paused");
    } else {
        notice_.clear();
        // Time paused is not time owed: the frames start again from now.
        pacer_.restart();
    }
}

void Player::handle(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        window_.invalidate();
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && options_.pauseOnFocusLoss) {
            setPaused(true, true);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && pausedByFocus_) {
            setPaused(false, false);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController *controller = SDL_GameControllerOpen(event.cdevice.which)) {
            controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] =
                controller;
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        const auto found = controllers_.find(event.cdevice.which);
        if (found != controllers_.end()) {
            SDL_GameControllerClose(found->second);
            controllers_.erase(found);
        }
        break;
    }
    case SDL_KEYDOWN:
        if (event.key.repeat == 0) {
            handleKey(event.key.keysym);
        }
        break;
    default:
        break;
    }
}

// The player's own keys act on their press (Rewind and FastForward while they are held, in
// tick); any other key may be a console key, tapped.
void Player::handleKey(const SDL_Keysym &key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    if (alt && key.sym == SDLK_RETURN) {
        window_.toggleFullScreen();
        return;
    }
    const auto own = ownKeys_.find(key.sym);
    if (own != ownKeys_.end()) {
        switch (own->second->action) {
        case desktop::PlayerAction::Quit:
            quit_ = true;
            break;
        case desktop::PlayerAction::FullScreen:
            window_.toggleFullScreen();
            break;
        case desktop::PlayerAction::Picture:
            saveScreenshot();
            break;
        case desktop::PlayerAction::Gif:
            toggleGif();
            break;
        case desktop::PlayerAction::Pause:
            setPaused(!paused_, false);
            break;
        case desktop::PlayerAction::Slot:
            if (shift) {
                saveSlot(own->second->slot);
            } else {
                loadSlot(own->second->slot);
            }
            break;
        case desktop::PlayerAction::Undo:
            if (shift) {
                undoSave();
            } else {
                undoLoad();
            }
            break;
        case desktop::PlayerAction::Rewind:
        case desktop::PlayerAction::FastForward:
            break; // while held, in tick()
        }
        return;
    }
    if (!alt) {
        const auto found = keys_.find(key.scancode);
        if (found != keys_.end()) {
            tapped_ |= found->second;
        }
    }
}

u16 Player::heldKeys() {
    u16 keys = tapped_ | controllerKeys(controllers_, buttons_);
    tapped_ = 0;
    for (const auto &[scancode, mask] : keys_) {
        if (held(scancode)) {
            keys |= mask;
        }
    }
    return keys;
}

// What went wrong, without the file's name in front: the bar has no room for a whole path,
// which the log line gives instead.
std::string reasonOf(const std::string &error, const std::string &path) {
    const std::string named = host::shownName(path) + ": ";
    return error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
}

void Player::saveSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    const std::string path = slotPath(slot);
    std::string error;
    std::string before;
    struct stat info {};
    const bool existed = lstat(path.c_str(), &info) == 0;
    if (existed && !host::readTextFile(path, before, error, host::MAX_STATE_BYTES)) {
        notify(name +
                   " not saved: what is there cannot be kept for an undo: " + reasonOf(error, path),
               true, name + " not saved: " + error);
        return;
    }
    if (desktop::makeFolders(dataFolder_, error) && host::saveStateFile(path, error)) {
        savedSlot_ = slot;
        slotExisted_ = existed;
        slotBefore_ = std::move(before);
        notify(name + " saved", false, name + " saved to " + path);
    } else {
        notify(name + " not saved: " + reasonOf(error, path), true, name + " not saved: " + error);
    }
}

// A loaded state begins a new stretch of play: what was played before it cannot be run
// backwards into, and a recording from power-on cannot go past it.
void Player::beginNewStretch(const std::string &done) {
    window_.pictureRestored();
    if (play_.loaded()) {
        saveRecording();
        notify(done + "; the recording ends before it");
    } else {
        notify(done);
    }
    present();
}

void Player::loadSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    const std::string path = slotPath(slot);
    std::string error;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        notify(name + " not loaded: nothing saved there", true,
               name + " not loaded: nothing saved in " + path);
        return;
    }
    std::string before = host::saveState();
    std::string bytes;
    std::string words;
    if (!host::readTextFile(path, bytes, error, host::MAX_STATE_BYTES)) {
        notify(name + " not loaded: " + reasonOf(error, path), true,
               name + " not loaded: " + error);
        return;
    }
    if (!play_.load(bytes, name, path, words, error)) {
        notify(words, true, name + " not loaded: " + error);
        return;
    }
    beforeLoad_ = std::move(before);
    beginNewStretch(name + " loaded");
}

void Player::undoLoad() {
    if (beforeLoad_.empty()) {
        notify("No load to undo");
        return;
    }
    std::string now = host::saveState();
    std::string error;
    if (!host::restoreState(beforeLoad_, "the game before the load", error)) {
        notify("Load not undone: " + error, true);
        return;
    }
    beforeLoad_ = std::move(now);
    beginNewStretch("Load undone (F5 again loads it back)");
}

void Player::undoSave() {
    if (savedSlot_ == 0) {
        notify("No save to undo");
        return;
    }
    const std::string name = "State " + std::to_string(savedSlot_);
    const std::string path = slotPath(savedSlot_);
    std::string error;
    const bool undone = slotExisted_ ? host::writeFileWhole(path, slotBefore_, error)
                                     : (unlink(path.c_str()) == 0 || errno == ENOENT);
    if (!undone) {
        if (error.empty()) {
            error = path + ": " + std::strerror(errno);
        }
        notify("Save not undone: " + reasonOf(error, path), true, "Save not undone: " + error);
        return;
    }
    savedSlot_ = 0;
    slotBefore_.clear();
    const std::string done = slotExisted_ ? "Save undone: " + name + " is as it was before"
                                          : "Save undone: " + name + " is empty again";
    notify(done, false, done + " (" + path + ")");
}

void Player::toggleGif() {
    std::string error;
    if (!gifPath_.empty()) {
        if (gifFrames_ == 0) {
            // A GIF of no pictures is no GIF: other programs refuse one.
            gif_.abandon();
            notify("No GIF saved: no frame was played while recording", true);
        } else if (gif_.close(error)) {
            notify("GIF saved: " + host::nameOf(gifPath_), false, "GIF saved to " + gifPath_);
        } else {
            notify(error, true);
        }
        gifPath_.clear();
        return;
    }
    const std::string &folder = capturesFolder();
    const std::string path = desktop::capturePath(folder, ".gif");
    if (!desktop::makeFolders(folder, error) || !gif_.open(path, error)) {
        notify(error, true);
        return;
    }
    gifPath_ = path;
    gifFrames_ = 0;
    notify("Recording GIF");
}

void Player::saveScreenshot() {
    const std::string &folder = capturesFolder();
    std::string error;
    const std::string path = desktop::capturePath(folder, ".png");
    if (desktop::makeFolders(folder, error) &&
        host::writePng(path, sim::frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
        notify("Picture saved: " + host::nameOf(path), false,
               "frame " + std::to_string(play_.frames()) + " saved to " + path);
    } else {
        notify(error, true);
    }
}

// The recording is written whole, beside its file and renamed over it, about once a second: a
// crash or a full disk loses at most the last second, and never leaves half a script.
void Player::saveRecording() {
    if (options_.record.empty() || play_.recorded().frames() == recordedUpTo_) {
        return;
    }
    std::string error;
    if (host::writeKeyScript(options_.record, play_.recorded(), error)) {
        recordedUpTo_ = play_.recorded().frames();
    } else {
        notify(error + " (trying again)", true);
    }
}

// One frame of play forwards, taken down for rewinding, the recording and the animation.
void Player::playFrame(u16 held) {
    play_.playFrame(held);
    if (play_.recording() && play_.frames() % 60 == 0) {
        saveRecording();
    }
    std::string error;
    if (!gifPath_.empty() && !gif_.addPlayedFrame(sim::frameBuffer(), gifFrames_++, error)) {
        gif_.abandon();
        gifPath_.clear();
        notify(error, true);
    }
}

// One display frame: a frame of play; while Backspace is held, a frame back, then more the longer
// it is held (host::rewindSteps); while Tab is held, several forwards (or as many as fit in the
// display frame, for a speed of 0).
void Player::tick() {
    if (held(rewindKey_)) {
        tapped_ = 0;
        play_.rewind();
        window_.pictureRestored();
        recordedUpTo_ = std::min(recordedUpTo_, play_.frames());
        notify(play_.rewindWords(), false, "", false);
        return;
    }
    if (play_.rewinding()) {
        play_.endRewind();
        std::printf("bubblefish: %s\nbubblefish: rewound to frame %llu\n", notice_.c_str(),
                    static_cast<unsigned long long>(play_.frames()));
        std::fflush(stdout);
    }
    const u16 keys = heldKeys();
    if (!held(fastForwardKey_)) {
        playFrame(keys);
        return;
    }
    notify(options_.fastForward > 0 ? "Fast-forward \u00D7" + std::to_string(options_.fastForward)
                                    : std::string("Fast-forward, as fast as it goes"),
           false, "", false);
    if (options_.fastForward > 0) {
        for (int i = 0; i < options_.fastForward; ++i) {
            playFrame(keys);
        }
        return;
    }
    const Uint64 until = SDL_GetPerformanceCounter() + SDL_GetPerformanceFrequency() / 70;
    do {
        playFrame(keys);
    } while (SDL_GetPerformanceCounter() < until);
}

// A notice for two seconds; otherwise what stays true: paused, or an animation being recorded.
std::string Player::noticeText(bool &error) const {
    const bool recent = SDL_GetPerformanceCounter() < noticeUntil_ && !notice_.empty();
    error = recent && noticeIsError_;
    return recent ? notice_ : paused_ ? "Paused" : !gifPath_.empty() ? "Recording GIF" : "";
}

void Player::present() {
    if (window_.fullScreenRefused()) {
        notify("Full screen needs a window manager", true);
    }
    bool error = false;
    const std::string notice = noticeText(error);
    window_.present(sim::frameBuffer(), notice, error, paused_);
}

void Player::run() {
    play_.powerOn(!options_.record.empty());
    window_.pictureRestored();
    pacer_.restart();
    while (!quit_) {
        SDL_Event event;
        if (paused_) {
            // Paused, the player sleeps on its events, waking only to let a notice go.
            present();
            if (SDL_WaitEventTimeout(&event, 500) != 0) {
                handle(event);
            }
        }
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
        if (hungUp != 0) {
            quit_ = true;
        }
        if (quit_ || paused_) {
            continue;
        }
        tick();
        present();
        if (options_.quitAfter != 0 && play_.frames() >= options_.quitAfter) {
            break;
        }
        pacer_.waitForNext();
    }
    if (!gifPath_.empty()) {
        toggleGif();
    }
}

bool Player::finish(std::string &error) {
    if (options_.record.empty()) {
        return true;
    }
    if (play_.recorded().frames() != recordedUpTo_ &&
        !host::writeKeyScript(options_.record, play_.recorded(), error)) {
        return false;
    }
    std::printf("bubblefish: %llu frames of keys saved to %s\n",
                static_cast<unsigned long long>(play_.recorded().frames()),
                options_.record.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv) {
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
    if (!desktop::userFolder("XDG_DATA_HOME", ".local/share", dataFolder, error) ||
        (options.captures.empty() &&
         !desktop::userFolder("XDG_PICTURES_DIR", "Pictures", options.captures, error))) {
        return fail(error);
    }
    Player player(options, keys, buttons, dataFolder);
    if (!player.open(error)) {
        return fail(error);
    }
    player.run();
    if (!player.finish(error)) {
        return fail(error);
    }
    return 0;
}
