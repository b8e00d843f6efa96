// bubblefish: the game in a window. The host build's simulated console runs one display frame at
// a time, paced by the real clock at the console's rate (280,896 cycles of 2^24 Hz: about 59.73
// frames a second), sleeping between frames rather than spinning.
#include "desktop/controls.h"
#include "host/colour.h"
#include "host/console.h"
#include "host/files.h"
#include "host/keyscript.h"
#include "host/png.h"
#include "host/text.h"
#include "host/version.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "bubblefish: %s\n", message.c_str());
    return 1;
}

bool isKeyName(const std::string &name) {
    return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN;
}

// Scancode -> console key mask, from the names.
std::map<SDL_Scancode, u16> scancodes(const desktop::KeyNames &keys) {
    std::map<SDL_Scancode, u16> map;
    for (const auto &[mask, names] : keys) {
        for (const std::string &name : names) {
            map[SDL_GetScancodeFromName(name.c_str())] |= mask;
        }
    }
    return map;
}

u16 controllerKeys(const std::map<SDL_JoystickID, SDL_GameController *> &controllers) {
    static constexpr struct {
        SDL_GameControllerButton button;
        u16 key;
    } BUTTONS[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, KEY_UP},
                   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KEY_DOWN},
                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KEY_LEFT},
                   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KEY_RIGHT},
                   {SDL_CONTROLLER_BUTTON_A, KEY_A},
                   {SDL_CONTROLLER_BUTTON_B, KEY_B},
                   {SDL_CONTROLLER_BUTTON_START, KEY_START},
                   {SDL_CONTROLLER_BUTTON_BACK, KEY_SELECT}};
    u16 held = 0;
    for (const auto &[id, controller] : controllers) {
        for (const auto &b : BUTTONS) {
            if (SDL_GameControllerGetButton(controller, b.button) != 0) {
                held |= b.key;
            }
        }
        const Sint16 stick = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
        held |= stick < -16000 ? KEY_UP : stick > 16000 ? KEY_DOWN : 0;
    }
    return held;
}

// The user's folder for pictures: $XDG_PICTURES_DIR/bubblefish, else ~/Pictures/bubblefish.
std::string picturesFolder() {
    const char *pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') {
        return std::string(pictures) + "/bubblefish";
    }
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] == '/' ? home : ".") + "/Pictures/bubblefish";
}

// The folder and every folder above it, made where missing.
bool makeFolders(const std::string &folder, std::string &error) {
    std::string path;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = folder.find('/', at + 1);
        path = folder.substr(0, next);
        struct stat info {};
        if (!path.empty() && stat(path.c_str(), &info) != 0 && mkdir(path.c_str(), 0755) != 0) {
            error = "cannot make the folder " + path + ": " + std::strerror(errno);
            return false;
        }
        at = next;
    }
    return true;
}

std::string screenshotPath(const std::string &folder) {
    for (int n = 1;; ++n) {
        std::string path = folder + "/bubblefish-" + std::to_string(n) + ".png";
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            return path;
        }
    }
}

// A closed terminal ends the game as Esc does, so the recording is finished, not cut off.
volatile std::sig_atomic_t hungUp = 0;
void onHangUp(int) {
    hungUp = 1;
}

class Player {
  public:
    Player(const desktop::PlayerOptions &options, const desktop::KeyNames &keys)
        : options_(options), keys_(scancodes(keys)) {}
    ~Player();
    bool open(std::string &error);
    void run();
    bool finish(std::string &error);

  private:
    void handle(const SDL_Event &event);
    void present();
    void sleepUntilFrame(std::uint64_t frame);
    void saveScreenshot();
    void saveRecording();

    desktop::PlayerOptions options_;
    std::map<SDL_Scancode, u16> keys_;
    std::map<SDL_JoystickID, SDL_GameController *> controllers_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    host::KeyScript recording_;
    u16 tapped_ = 0; // keys pressed since the last frame, so a short tap still counts
    bool quit_ = false;
    Uint64 start_ = 0;
    std::uint64_t frames_ = 0;       // frames run so far
    host::Frame presented_{};        // what the window shows, so a still picture is not drawn again
    bool stale_ = true;              // the window needs drawing whatever the picture
    std::vector<Uint32> pixels_;     // the picture in the window's format, as the PNGs have it
    std::uint64_t recordedUpTo_ = 0; // frames of the recording already on disk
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

bool Player::open(std::string &error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A window larger than the screen would open mostly off it: the scale comes down to fit.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int fits = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
        if (options_.scale > fits) {
            std::fprintf(stderr,
                         "bubblefish: --scale %d does not fit the screen (%d x %d); using %d\n",
                         options_.scale, usable.w, usable.h, fits);
            options_.scale = fits;
        }
    }
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ =
        SDL_CreateWindow("Bubble Fish", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         SCREEN_WIDTH * options_.scale, SCREEN_HEIGHT * options_.scale, flags);
    if (window_ != nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ != nullptr) {
        // The picture keeps whole-number scaling and sits in the middle of whatever window it has.
        SDL_RenderSetLogicalSize(renderer_, SCREEN_WIDTH, SCREEN_HEIGHT);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        // 8 bits a channel, widened from the console's 5 exactly as the PNGs are, so the window
        // shows the PNGs' colours (a 15-bit texture would leave the widening to the renderer).
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
        pixels_.resize(SCREEN_PIXELS);
    }
    if (texture_ == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Player::handle(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        stale_ = true;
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
    case SDL_KEYDOWN: {
        const SDL_Keysym key = event.key.keysym;
        const bool alt = (key.mod & KMOD_ALT) != 0;
        if (key.sym == SDLK_ESCAPE) {
            quit_ = true;
        } else if (key.sym == SDLK_F11 || (alt && key.sym == SDLK_RETURN)) {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            stale_ = true;
        } else if (key.sym == SDLK_F12) {
            saveScreenshot();
        } else if (!alt) {
            const auto found = keys_.find(key.scancode);
            if (found != keys_.end()) {
                tapped_ |= found->second;
            }
        }
        break;
    }
    default:
        break;
    }
}

void Player::saveScreenshot() {
    const std::string folder = options_.captures.empty() ? picturesFolder() : options_.captures;
    std::string error;
    const std::string path = screenshotPath(folder);
    if (makeFolders(folder, error) &&
        host::writePng(path, sim::frameBuffer(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
        std::printf("bubblefish: frame %llu saved to %s\n",
                    static_cast<unsigned long long>(frames_), path.c_str());
    } else {
        std::fprintf(stderr, "bubblefish: %s\n", error.c_str());
    }
    std::fflush(stdout);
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
        std::fprintf(stderr, "bubblefish: %s (trying again)\n", error.c_str());
    }
}

// The start and end screens hold still for as long as they show: then nothing is drawn again.
void Player::present() {
    if (!stale_ && std::equal(presented_.begin(), presented_.end(), sim::frameBuffer())) {
        return;
    }
    std::copy_n(sim::frameBuffer(), SCREEN_PIXELS, presented_.begin());
    stale_ = false;
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        unsigned char rgb[3];
        host::toRgb(presented_[static_cast<std::size_t>(i)], rgb);
        pixels_[static_cast<std::size_t>(i)] =
            0xFF000000u | Uint32{rgb[0]} << 16 | Uint32{rgb[1]} << 8 | Uint32{rgb[2]};
    }
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), SCREEN_WIDTH * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

// Each frame has its own moment, counted from the start, so rounding never adds up to drift;
// after a long stall (the window dragged, the machine asleep) the count starts again from now
// instead of racing to catch up.
void Player::sleepUntilFrame(std::uint64_t frame) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = frequency * CYCLES_PER_FRAME / CPU_CLOCK_HZ;
    const auto target = start_ + static_cast<Uint64>(period * static_cast<double>(frame));
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now > target + static_cast<Uint64>(4 * period)) {
        start_ = now - static_cast<Uint64>(period * static_cast<double>(frame));
        return;
    }
    if (now < target) {
        SDL_Delay(static_cast<Uint32>(static_cast<double>(target - now) * 1000.0 / frequency));
    }
}

void Player::run() {
    host::powerOn();
    start_ = SDL_GetPerformanceCounter();
    for (std::uint64_t frame = 0; !quit_; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle(event);
        }
        if (hungUp != 0) {
            quit_ = true;
        }
        if (quit_) {
            break;
        }
        u16 held = tapped_ | controllerKeys(controllers_);
        tapped_ = 0;
        const Uint8 *keyboard = SDL_GetKeyboardState(nullptr);
        for (const auto &[scancode, mask] : keys_) {
            if (keyboard[scancode] != 0) {
                held |= mask;
            }
        }
        if (!options_.record.empty()) {
            recording_.append(held);
            if (frame % 60 == 59) {
                saveRecording();
            }
        }
        sim::holdKeys(held);
        host::runFrames(1);
        frames_ = frame + 1;
        present();
        if (options_.quitAfter != 0 && frame + 1 >= options_.quitAfter) {
            break;
        }
        sleepUntilFrame(frame + 1);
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
    if (!options.config.empty()) {
        std::string text;
        if (!host::readTextFile(options.config, text, error, 1024 * 1024) ||
            !desktop::parseControls(text, options.config, keys, isKeyName, error)) {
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
    if (!desktop::checkBindings(keys, error)) {
        return fail(error);
    }
    std::signal(SIGHUP, onHangUp);
    // Checked before a window opens, so that a recording never fails only at the end.
    if (!options.record.empty() && !host::checkOutput(options.record, error)) {
        return fail("--record: " + error);
    }
    Player player(options, keys);
    if (!player.open(error)) {
        return fail(error);
    }
    player.run();
    if (!player.finish(error)) {
        return fail(error);
    }
    return 0;
}
