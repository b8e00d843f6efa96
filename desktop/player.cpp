// The desktop player's window at play: the host build's simulated console runs one display frame
// at a time, paced by the real clock at the console's rate (280,896 cycles of 2^24 Hz: about 59.73
// frames a second), sleeping between frames rather than spinning.
#include "desktop/player.h"

#include "host/command_line/text.h"
#include "host/files/files.h"
#include "host/files/saved_files.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The player's clock, in seconds, for how long a notice shows.
double seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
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
        const double stick =
            SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0;
        held |= stick < -session::STICK_DEAD_ZONE  ? KEY_UP
                : stick > session::STICK_DEAD_ZONE ? KEY_DOWN
                                                   : 0;
    }
    return held;
}

} // namespace

namespace desktop {

Player::Player(const PlayerOptions &options, const KeyNames &keys, const KeyNames &buttons,
               std::string dataFolder)
    : options_(options), slots_(std::move(dataFolder)),
      keys_(codesOf<SDL_Scancode>(keys, SDL_GetScancodeFromName)),
      buttons_(codesOf<SDL_GameControllerButton>(buttons, SDL_GameControllerGetButtonFromString)) {
    for (const PlayerKey &own : PLAYER_KEYS) {
        if (own.desktop == nullptr) {
            continue;
        }
        ownKeys_[SDL_GetKeyFromName(own.desktop)] = &own;
        if (own.action == PlayerAction::Rewind) {
            rewindKey_ = SDL_GetScancodeFromName(own.desktop);
        } else if (own.action == PlayerAction::FastForward) {
            fastForwardKey_ = SDL_GetScancodeFromName(own.desktop);
        }
    }
}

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

// The bar shows the play's notice, its words (red for an error), for its time: two seconds, six
// for an error. The log (stdout, or stderr for an error) gets `log`, which may name whole paths,
// or the words themselves. A notice that is only shown while a key is held, and changes every
// frame, logs nothing: pass logged false.
void Player::showNotice(const std::string &log, bool logged) {
    const session::Notice &notice = play_.notice();
    play_.noticeShownAt(seconds());
    if (logged) {
        std::fprintf(notice.error ? stderr : stdout, "bubblefish: %s\n",
                     (log.empty() ? notice.words : log).c_str());
        std::fflush(stdout);
    }
}

void Player::setPaused(bool paused, bool byFocus) {
    if (paused == play_.paused()) {
        return;
    }
    play_.setPaused(paused);
    pausedByFocus_ = paused && byFocus;
    window_.invalidate();
    window_.setTitle(paused ? "Bubble Fish (paused)" : "Bubble Fish");
    if (paused) {
        showNotice();
    } else {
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
        case PlayerAction::Quit:
            quit_ = true;
            break;
        case PlayerAction::FullScreen:
            window_.toggleFullScreen();
            break;
        case PlayerAction::Picture:
            saveScreenshot();
            break;
        case PlayerAction::Gif:
            toggleGif();
            break;
        case PlayerAction::Pause:
            setPaused(!play_.paused(), false);
            break;
        case PlayerAction::Slot:
            if (shift) {
                saveSlot(own->second->slot);
            } else {
                loadSlot(own->second->slot);
            }
            break;
        case PlayerAction::Undo:
            if (shift) {
                undoSave();
            } else {
                undoLoad();
            }
            break;
        case PlayerAction::Rewind:
        case PlayerAction::FastForward:
            break; // while held, in tick()
        case PlayerAction::Share:
        case PlayerAction::Submit:
            break; // the page's: a link to the play, and a win sent to the board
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

// At each frame of play: the recording, written about once a second, and the animation.
void Player::played() {
    if (play_.recording() && play_.frames() % 60 == 0) {
        saveRecording();
    }
    std::string error;
    // A GIF that cannot take the frame is over: the notice says none was saved, and the next F9
    // begins a new one.
    if (!gifPath_.empty() && !gif_.addPlayedFrame(play_.picture(), gifFrames_++, error)) {
        gif_.abandon();
        gifNotSaved(error);
        gifPath_.clear();
    }
}

// Fast-forward flat out: as many frames as fit in the display frame.
bool Player::timeForAnother() {
    return SDL_GetPerformanceCounter() < flatOutUntil_;
}

// One display frame, as the play runs it: a frame of play; while Backspace is held, a frame back,
// then more the longer it is held; while Tab is held, several forwards (or as many as fit in the
// display frame, for a speed of 0).
void Player::tick() {
    // The keys are read (and the taps taken) even while rewinding: a key pressed then is not
    // played afterwards.
    const u16 keys = heldKeys();
    const bool rewinding = held(rewindKey_);
    const session::Hands hands{keys, rewinding, held(fastForwardKey_)};
    flatOutUntil_ = SDL_GetPerformanceCounter() + SDL_GetPerformanceFrequency() / 70;
    const session::Step step = play_.displayFrame(hands, options_.fastForward, *this);
    if (rewinding) {
        window_.pictureRestored();
        recordedUpTo_ = std::min(recordedUpTo_, play_.frames());
        showNotice("", false);
        return;
    }
    if (step.rewindEnded) {
        std::printf("bubblefish: %s\nbubblefish: rewound to frame %llu\n",
                    play_.notice().words.c_str(), static_cast<unsigned long long>(play_.frames()));
        std::fflush(stdout);
    }
    if (hands.fastForward) {
        showNotice("", false);
    }
}

// What the play shows (a notice for its time, or while it holds; paused after it), and
// otherwise what stays true here: an animation being recorded.
std::string Player::noticeText(bool &error) const {
    const session::Notice shown = play_.showing(seconds());
    error = shown.error;
    return !shown.words.empty() ? shown.words
           : !gifPath_.empty()  ? session::notice(session::Said::GifRecording).words
                                : "";
}

void Player::present() {
    if (window_.fullScreenRefused()) {
        say(session::Said::FullScreenRefused);
    }
    bool error = false;
    const std::string notice = noticeText(error);
    window_.present(play_.picture(), play_.pictureStores(), notice, error, play_.paused());
}

void Player::run() {
    play_.powerOn(!options_.record.empty());
    window_.pictureRestored();
    pacer_.restart();
    while (!quit_) {
        SDL_Event event;
        if (play_.paused()) {
            // Paused, the player sleeps on its events, waking only to let a notice go.
            present();
            if (SDL_WaitEventTimeout(&event, 500) != 0) {
                handle(event);
            }
        }
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
        if (hungUp()) {
            quit_ = true;
        }
        if (quit_ || play_.paused()) {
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

} // namespace desktop
