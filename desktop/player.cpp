// bubblefish: the game in a window. The host build's simulated console runs one display frame at
// a time, paced by the real clock at the console's rate (280,896 cycles of 2^24 Hz: about 59.73
// frames a second), sleeping between frames rather than spinning.
#include "desktop/controls.h"
#include "desktop/folders.h"
#include "desktop/history.h"
#include "desktop/notices.h"
#include "host/colour.h"
#include "host/console.h"
#include "host/files.h"
#include "host/gif.h"
#include "host/keyscript.h"
#include "host/png.h"
#include "host/state.h"
#include "host/text.h"
#include "host/version.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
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
              codesOf<SDL_GameControllerButton>(buttons, SDL_GameControllerGetButtonFromString)) {}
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
    std::string rewindNotice() const;
    void drawNotice(const std::string &text, bool error, const SDL_Rect &bar, int textScale);
    void sleepUntilTick();
    void checkFullScreen();
    void toggleFullScreen();
    bool held(SDL_Scancode scancode) const { return SDL_GetKeyboardState(nullptr)[scancode] != 0; }

    desktop::PlayerOptions options_;
    std::string dataFolder_;
    std::map<SDL_Scancode, u16> keys_;
    std::map<SDL_GameControllerButton, u16> buttons_;
    std::map<SDL_JoystickID, SDL_GameController *> controllers_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    host::KeyScript recording_;
    bool recordingOn_ = false;
    std::uint64_t recordedUpTo_ = 0; // frames of the recording already on disk
    desktop::History history_;
    host::GifWriter gif_;
    std::string gifPath_;
    std::uint64_t gifFrames_ = 0;
    u16 tapped_ = 0; // keys pressed since the last frame, so a short tap still counts
    bool quit_ = false;
    bool paused_ = false;
    bool pausedByFocus_ = false;
    bool rewinding_ = false;
    std::uint64_t rewoundFrames_ = 0; // frames gone back since Backspace went down
    Uint64 start_ = 0;
    std::uint64_t ticks_ = 0;    // display frames since start_
    std::uint64_t frames_ = 0;   // frames of play since power-on, as the picture shows
    std::vector<Uint32> pixels_; // the picture in the window's format, as the PNGs have it
    std::string notice_;
    bool noticeIsError_ = false;
    Uint64 noticeUntil_ = 0;
    host::Frame presented_{}; // what the window shows, so a still picture is not drawn again
    std::string presentedNotice_;
    bool stale_ = true; // the window needs drawing whatever it shows
    int windowedWidth_ = 0;
    int windowedHeight_ = 0;
    Uint32 fullScreenAt_ = 0;
};

Player::~Player() {
    for (auto &[id, controller] : controllers_) {
        SDL_GameControllerClose(controller);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    SDL_Quit();
}

// SDL falls back to drawing off screen when no display can be opened: a game nobody sees, that
// runs until it is killed. Only a driver the user asked for by SDL_VIDEODRIVER may be one of those.
bool Player::open(std::string &error) {
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && value[0] != '\0' ? value : nullptr;
    };
    const bool driverAsked = set("SDL_VIDEODRIVER") != nullptr;
    const char *x11 = set("DISPLAY");
    const char *wayland = set("WAYLAND_DISPLAY");
    if (!driverAsked && x11 == nullptr && wayland == nullptr) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER picks a "
                "video driver)";
        return false;
    }
    const std::string cannotOpen =
        driverAsked ? "no display: "
                    : "no display: cannot open " + host::shownName(x11 != nullptr ? x11 : wayland) +
                          " (SDL_VIDEODRIVER picks a video driver): ";
    if (!driverAsked) {
        // Only the kinds of display that are there are tried, so that a missing one says nothing.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 != nullptr && wayland != nullptr ? "x11,wayland"
                                          : x11 != nullptr                     ? "x11"
                                                                               : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = cannotOpen + SDL_GetError();
        return false;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driverAsked && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = cannotOpen + "only " + driver + " drawing is left";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A window larger than the screen would open mostly off it: the scale comes down to fit.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        int fits = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
        while (fits > 1 &&
               SCREEN_HEIGHT * fits + desktop::noticeBarHeight(desktop::textScaleFor(fits)) >
                   usable.h) {
            --fits;
        }
        if (options_.scale > fits) {
            std::fprintf(stderr,
                         "bubblefish: --scale %d does not fit the screen (%d x %d); using %d\n",
                         options_.scale, usable.w, usable.h, fits);
            options_.scale = fits;
        }
    }
    // Full screen is asked for once the window is open, as F11 does, so that where the window
    // manager does not grant it the window is put back in the same way.
    window_ = SDL_CreateWindow("Bubble Fish", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               SCREEN_WIDTH * options_.scale,
                               SCREEN_HEIGHT * options_.scale +
                                   desktop::noticeBarHeight(desktop::textScaleFor(options_.scale)),
                               SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
        // Never smaller than the picture at scale 1 and its bar, so nothing is ever cropped.
        SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH,
                                 SCREEN_HEIGHT + desktop::noticeBarHeight(1));
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ != nullptr) {
        // 8 bits a channel, widened from the console's 5 exactly as the PNGs are, so the window
        // shows the PNGs' colours (a 15-bit texture would leave the widening to the renderer).
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
        pixels_.resize(SCREEN_PIXELS);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    if (texture_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    recordingOn_ = !options_.record.empty();
    if (options_.fullscreen) {
        toggleFullScreen();
    }
    return true;
}

void Player::toggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!full) {
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        fullScreenAt_ = SDL_GetTicks();
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    stale_ = true;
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
    stale_ = true;
    SDL_SetWindowTitle(window_, paused ? "Bubble Fish (paused)" : "Bubble Fish");
    if (paused) {
        notify("Paused");
    } else {
        notice_.clear();
        // Time paused is not time owed: the frames start again from now.
        start_ = SDL_GetPerformanceCounter();
        ticks_ = 0;
    }
}

void Player::handle(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        stale_ = true;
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

void Player::handleKey(const SDL_Keysym &key) {
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    if (key.sym == SDLK_ESCAPE) {
        quit_ = true;
    } else if (key.sym == SDLK_F11 || (alt && key.sym == SDLK_RETURN)) {
        toggleFullScreen();
    } else if (key.sym == SDLK_F12) {
        saveScreenshot();
    } else if (key.sym == SDLK_F9) {
        toggleGif();
    } else if (key.sym == SDLK_p) {
        setPaused(!paused_, false);
    } else if (key.sym >= SDLK_F1 && key.sym <= SDLK_F4) {
        const int slot = static_cast<int>(key.sym - SDLK_F1) + 1;
        if (shift) {
            saveSlot(slot);
        } else {
            loadSlot(slot);
        }
    } else if (!alt) {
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
    if (desktop::makeFolders(dataFolder_, error) && host::saveStateFile(path, error)) {
        notify(name + " saved", false, name + " saved to " + path);
    } else {
        notify(name + " not saved: " + reasonOf(error, path), true, name + " not saved: " + error);
    }
}

// A loaded state begins a new stretch of play: what was played before it cannot be run
// backwards into, and a recording from power-on cannot go past it.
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
    if (!host::loadStateFile(path, error)) {
        notify(name + " not loaded: " + reasonOf(error, path), true,
               name + " not loaded: " + error);
        return;
    }
    history_.clear();
    if (recordingOn_) {
        recordingOn_ = false;
        saveRecording();
        notify("State " + std::to_string(slot) + " loaded; the recording ends before it");
    } else {
        notify("State " + std::to_string(slot) + " loaded");
    }
    present();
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
               "frame " + std::to_string(frames_) + " saved to " + path);
    } else {
        notify(error, true);
    }
}

// The recording is written whole, beside its file and renamed over it, about once a second: a
// crash or a full disk loses at most the last second, and never leaves half a script.
void Player::saveRecording() {
    if (options_.record.empty() || recording_.frames() == recordedUpTo_) {
        return;
    }
    std::string error;
    if (host::writeKeyScript(options_.record, recording_, error)) {
        recordedUpTo_ = recording_.frames();
    } else {
        notify(error + " (trying again)", true);
    }
}

// One frame of play forwards, taken down for rewinding, the recording and the animation.
void Player::playFrame(u16 held) {
    history_.beforeFrame(held);
    if (recordingOn_) {
        recording_.append(held);
        if (recording_.frames() % 60 == 0) {
            saveRecording();
        }
    }
    sim::holdKeys(held);
    host::runFrames(1);
    ++frames_;
    std::string error;
    if (!gifPath_.empty() && !gif_.addPlayedFrame(sim::frameBuffer(), gifFrames_++, error)) {
        gif_.abandon();
        gifPath_.clear();
        notify(error, true);
    }
}

// One display frame: a frame of play; while Backspace is held, one frame back; while Tab is
// held, several forwards (or as many as fit in the display frame, for a speed of 0).
void Player::tick() {
    if (held(SDL_SCANCODE_BACKSPACE)) {
        if (!rewinding_) {
            rewoundFrames_ = 0;
        }
        rewinding_ = true;
        tapped_ = 0;
        if (history_.stepBack()) {
            --frames_;
            ++rewoundFrames_;
            if (recordingOn_) {
                recording_.truncate(frames_);
                recordedUpTo_ = std::min(recordedUpTo_, frames_);
            }
            notify(rewindNotice(), false, "", false);
        } else {
            notify("Rewound as far as it goes", false, "", false);
        }
        return;
    }
    if (rewinding_) {
        rewinding_ = false;
        std::printf("bubblefish: %s\nbubblefish: rewound to frame %llu\n", notice_.c_str(),
                    static_cast<unsigned long long>(frames_));
        std::fflush(stdout);
    }
    const u16 keys = heldKeys();
    if (!held(SDL_SCANCODE_TAB)) {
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

// How far back a rewind has gone, in seconds of play.
std::string Player::rewindNotice() const {
    const double seconds =
        static_cast<double>(rewoundFrames_) * CYCLES_PER_FRAME / static_cast<double>(CPU_CLOCK_HZ);
    char text[40];
    std::snprintf(text, sizeof text, "Rewinding: %.1f s back", seconds);
    return text;
}

// A notice for two seconds; otherwise what stays true: paused, or an animation being recorded.
std::string Player::noticeText(bool &error) const {
    const bool recent = SDL_GetPerformanceCounter() < noticeUntil_ && !notice_.empty();
    error = recent && noticeIsError_;
    return recent ? notice_ : paused_ ? "Paused" : !gifPath_.empty() ? "Recording GIF" : "";
}

void Player::drawNotice(const std::string &text, bool error, const SDL_Rect &bar, int textScale) {
    if (text.empty()) {
        return;
    }
    const std::vector<Uint32> pixels = desktop::noticeBar(text, error, bar.w, textScale);
    SDL_Texture *label = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, bar.w, bar.h);
    if (label == nullptr) {
        return;
    }
    SDL_UpdateTexture(label, nullptr, pixels.data(), bar.w * 4);
    SDL_RenderCopy(renderer_, label, nullptr, &bar);
    SDL_DestroyTexture(label);
}

// Full screen is the window manager's to grant: on X11 with none, the renderer is given the
// screen but the window keeps its size, and the picture would be drawn for a screen nobody sees.
// Half a second after F11, a window that did not grow is put back as it was, and said so.
void Player::checkFullScreen() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ||
        SDL_GetTicks() - fullScreenAt_ < 500) {
        return;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    XWindowAttributes attributes{};
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0 ||
        (attributes.width >= width && attributes.height >= height)) {
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    stale_ = true;
    notify("Full screen needs a window manager", true);
}

// The picture at the largest whole scale that fits above the notice bar, in the middle; paused,
// it is dimmed, over the scaled picture and never in the game's frame buffer.
void Player::present() {
    checkFullScreen();
    const u16 *frame = sim::frameBuffer();
    bool error = false;
    const std::string notice = noticeText(error);
    // The start and end screens hold still for as long as they show: then nothing is drawn again.
    if (!stale_ && notice == presentedNotice_ &&
        std::equal(presented_.begin(), presented_.end(), frame)) {
        return;
    }
    stale_ = false;
    presentedNotice_ = notice;
    std::copy_n(frame, SCREEN_PIXELS, presented_.begin());
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        unsigned char rgb[3];
        host::toRgb(frame[i], rgb);
        pixels_[static_cast<std::size_t>(i)] =
            0xFF000000u | Uint32{rgb[0]} << 16 | Uint32{rgb[1]} << 8 | Uint32{rgb[2]};
    }
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), SCREEN_WIDTH * 4);
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const int guess = std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
    const int textScale = desktop::textScaleFor(guess);
    const int barHeight = desktop::noticeBarHeight(textScale);
    const int scale =
        std::max(1, std::min(width / SCREEN_WIDTH, (height - barHeight) / SCREEN_HEIGHT));
    const SDL_Rect picture{(width - SCREEN_WIDTH * scale) / 2,
                           std::max(0, (height - barHeight - SCREEN_HEIGHT * scale) / 2),
                           SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    if (paused_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 128);
        SDL_RenderFillRect(renderer_, &picture);
    }
    drawNotice(notice, error, {0, height - barHeight, width, barHeight}, textScale);
    SDL_RenderPresent(renderer_);
}

// Each display frame has its own moment, counted from the start, so rounding never adds up to
// drift; after a long stall (the window dragged, the machine asleep) the count starts again from
// now instead of racing to catch up.
void Player::sleepUntilTick() {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = frequency * CYCLES_PER_FRAME / CPU_CLOCK_HZ;
    const auto target = start_ + static_cast<Uint64>(period * static_cast<double>(ticks_));
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now > target + static_cast<Uint64>(4 * period)) {
        start_ = now - static_cast<Uint64>(period * static_cast<double>(ticks_));
        return;
    }
    if (now < target) {
        SDL_Delay(static_cast<Uint32>(static_cast<double>(target - now) * 1000.0 / frequency));
    }
}

void Player::run() {
    host::powerOn();
    history_.clear();
    start_ = SDL_GetPerformanceCounter();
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
        if (options_.quitAfter != 0 && frames_ >= options_.quitAfter) {
            break;
        }
        ++ticks_;
        sleepUntilTick();
    }
    if (!gifPath_.empty()) {
        toggleGif();
    }
}

bool Player::finish(std::string &error) {
    if (options_.record.empty()) {
        return true;
    }
    if (recording_.frames() != recordedUpTo_ &&
        !host::writeKeyScript(options_.record, recording_, error)) {
        return false;
    }
    std::printf("bubblefish: %llu frames of keys saved to %s\n",
                static_cast<unsigned long long>(recording_.frames()), options_.record.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (host::printedVersion(argc, argv, "bubblefish")) {
        return 0;
    }
    desktop::PlayerOptions options;
    std::string error;
    if (!desktop::parsePlayerOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                     error)) {
        return fail(error);
    }
    if (options.help) {
        std::fputs(desktop::PLAYER_USAGE, stdout);
        return 0;
    }
    desktop::KeyNames keys = desktop::defaultKeys();
    desktop::KeyNames buttons = desktop::defaultButtons();
    if (!options.config.empty()) {
        std::string text;
        if (!host::readTextFile(options.config, text, error, 1024 * 1024) ||
            !desktop::parseControls(text, options.config, keys, buttons, isKeyName, error)) {
            return fail(error);
        }
    }
    std::map<u16, std::vector<std::string>> fromFlags;
    for (const auto &[key, name] : options.keyFlags) {
        if (!isKeyName(name)) {
            return fail("unknown keyboard key '" + host::shownText(name) + "'");
        }
        fromFlags[key].push_back(name);
    }
    for (const auto &[key, names] : fromFlags) {
        keys[key] = names;
    }
    if (!desktop::checkBindings(keys, error) || !desktop::checkButtons(buttons, error)) {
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
