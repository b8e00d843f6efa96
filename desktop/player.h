// The desktop player: the game in an SDL window, over the play the page shares (session::Play).
// main.cpp has the command line and the folders; player.cpp has the window's events, the keys and
// controllers, the frame clock and the notices; player_files.cpp what it keeps on disk: the state
// slots with their undo, pictures, animations and the recording.
#pragma once

#include "desktop/options.h"
#include "desktop/window.h"
#include "host/files/gif.h"
#include "session/play.h"

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace desktop {

// The state slots as files in the data folder ("slot-1.state"), each written whole or not at
// all; an error names the whole path, for the log.
class FileSlots : public session::SlotStore {
  public:
    explicit FileSlots(std::string folder) : folder_(std::move(folder)) {}
    std::string name(int slot) const override {
        return folder_ + "/slot-" + std::to_string(slot) + ".state";
    }
    Read read(int slot, std::string &bytes, std::string &error) override;
    bool write(int slot, std::string_view bytes, std::string &error) override;
    bool remove(int slot, std::string &error) override;

  private:
    std::string folder_;
};

// The player's display frames are the play's (session::Play::displayFrame); what it does at each
// frame of play, and how long fast-forward flat out runs, are its own (session::FrameWatcher).
class Player : private session::FrameWatcher {
  public:
    // `dataFolder` holds the saved states.
    Player(const PlayerOptions &options, const KeyNames &keys, const KeyNames &buttons,
           std::string dataFolder);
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
    void played() override;
    bool timeForAnother() override;
    void tick();
    void setPaused(bool paused, bool byFocus);
    void saveSlot(int slot);
    void loadSlot(int slot);
    void undoLoad();
    void undoSave();
    void beginNewStretch();
    void toggleGif();
    void gifNotSaved(const std::string &error);
    void saveScreenshot();
    const std::string &capturesFolder() const { return options_.captures; }
    void saveRecording();
    // The bar shows the play's notice for its time from now; see player.cpp.
    void showNotice(const std::string &log = "", bool logged = true);
    // The play says it, and the bar shows it.
    void say(session::Said said, std::int64_t number = 0, std::string_view text = {},
             const std::string &log = "") {
        play_.say(said, number, text);
        showNotice(log);
    }
    void present();
    std::string noticeText(bool &error) const;
    bool held(SDL_Scancode scancode) const { return SDL_GetKeyboardState(nullptr)[scancode] != 0; }

    PlayerOptions options_;
    FileSlots slots_;
    std::map<SDL_Scancode, u16> keys_;
    std::map<SDL_GameControllerButton, u16> buttons_;
    std::map<SDL_Keycode, const PlayerKey *> ownKeys_;
    SDL_Scancode rewindKey_ = SDL_SCANCODE_UNKNOWN;      // held
    SDL_Scancode fastForwardKey_ = SDL_SCANCODE_UNKNOWN; // held
    std::map<SDL_JoystickID, SDL_GameController *> controllers_;
    Window window_;
    FramePacer pacer_;
    session::Play play_;
    std::uint64_t recordedUpTo_ = 0; // frames of the recording already on disk
    host::GifWriter gif_;
    std::string gifPath_;
    std::uint64_t gifFrames_ = 0;
    u16 tapped_ = 0; // keys pressed since the last frame, so a short tap still counts
    bool quit_ = false;
    bool pausedByFocus_ = false;
    Uint64 flatOutUntil_ = 0; // fast-forward flat out plays frames until then
};

// A closed terminal ends the game as Esc does: set by the SIGHUP handler.
bool hungUp();

} // namespace desktop
