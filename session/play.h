// The play around the game that the desktop player and the page share: the frames played since
// power-on, the recording of their keys (a rewind takes back the frames it undoes, a load ends
// it), rewinding with its speed steps, and the replay of a key script that a game key takes over.
// A face reads the keys and shows the picture and the words; what happens to the play is here,
// and so is what it says about it (notice()).
#pragma once

#include "host/keyscript.h"
#include "host/state/history.h"
#include "session/notice.h"
#include "session/slots.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// The game's screens, as a face names them.
enum class Screen : s32 { Start = 0, Playing = 1, Win = 2, Lose = 3 };

// Where the game stands: its screen, the seed its game began with (until the first game, the start
// screen's count so far), the lives left, and the small fish eaten since power-on (each a life
// gained in play).
struct Summary {
    Screen screen = Screen::Start;
    u32 seed = 0;
    s32 lives = 0;
    u32 eaten = 0;
};

// What a face's hands did for one display frame.
struct Hands {
    u16 keys = 0;             // the console keys, held now or tapped since the last display frame
    bool rewind = false;      // the rewind tool held
    bool fastForward = false; // the fast-forward tool held
};

// What one display frame did.
struct Step {
    int played = 0;           // frames of play run
    int rewound = 0;          // frames gone back
    bool rewindEnded = false; // the rewind was let go: play goes on from where it stopped
    bool replayEnded = false; // a replay reached its end: the game waits, paused, for a game key
};

// A face's part in a display frame of play: played() after each frame of play (the desktop
// player writes its animation as it goes), and timeForAnother() while fast-forward runs flat out,
// whether another frame fits in this display frame.
class FrameWatcher {
  public:
    virtual ~FrameWatcher() = default;
    virtual void played() {}
    virtual bool timeForAnother() { return false; }
};

class Play {
  public:
    // Power on; with `record`, the keys of every frame from now on are kept, and with
    // `sayRecordingEnds` a load that ends the recording says so (the player records to a file it
    // was asked for; the page keeps its recording for its links without a word).
    void powerOn(bool record, bool sayRecordingEnds = true);
    // Powers on and begins a game with this seed (at least 2), as powerOn(false) would; the next
    // frame is the game's first frame of play. False, with the reason, for a seed no start screen
    // gives.
    bool beginSeededGame(u32 seed, std::string &error);
    // Whether the frames played are kept for rewind (they are from power-on; a face that never
    // rewinds, as the runner, saves their cost).
    void keepForRewind(bool on) { rewindable_ = on; }
    // One display frame of a face, as its hands have it: while the rewind is held a step back
    // (more the longer it is held); otherwise a frame of play, or `fastForwardTimes` of them while
    // fast-forward is held (0: one, then as many as `watcher.timeForAnother()` allows), each with
    // the replay's keys while one plays, which end at the replay's end. Paused, nothing runs.
    Step displayFrame(const Hands &hands, int fastForwardTimes, FrameWatcher &watcher);
    // One frame of play with these keys held.
    void playFrame(u16 held);
    // The console's picture as it stands: 240 x 160 pixels of 15-bit colour, row by row; and the
    // count of pixel stores so far, which stands still while the picture does (host::ShownPicture).
    const u16 *picture() const;
    std::uint64_t pictureStores() const;
    // Which screen the game shows, for whoever drives a face; and the rest of where it stands.
    Screen screen() const;
    Summary summary() const;
    // Every number of the game's world but the keys it last read, field by field: what a frame of
    // play did, for a digest of a play frame by frame.
    std::vector<s32> worldNumbers() const;
    // The whole console as a saved state's bytes.
    std::string savedState() const;

    // What the play says: the notice of the last thing that happened to it.
    const Notice &notice() const { return notice_; }
    // What a face met on its own side (a file not written, a picture saved), said the same way.
    void say(Said said, std::int64_t number = 0, std::string_view text = {}) {
        notice_ = session::notice(said, number, text);
    }

    // Paused, no frame is played (the face stops asking), and the notice says so.
    void setPaused(bool on);
    bool paused() const { return paused_; }

    // A display frame of fast-forward, `times` frames of play a display frame (0: as many as the
    // face can fit), said in the notice; the frames to play.
    int fastForward(int times);

    // One display frame of rewinding: back one frame, more the longer it has been held (a rewind
    // begins again after endRewind). It gives the frames it went back, and the notice how far;
    // once nothing older is kept, fewer than it would have, and the notice says so.
    int rewind();
    void endRewind() { rewinding_ = false; }
    bool rewinding() const { return rewinding_; }

    // Loads the state in `bytes` into state slot `slot`'s place (slot 0: a file called `name`,
    // which the notice names); `name` begins the error, as
    // restoreState has it. Refused, the game is as it was, the notice says why (with no build
    // ids) and `error` is the whole line for a log. Loaded, the game as it was is kept for
    // undoLoad, and a new stretch of play begins: play before it cannot be run backwards into,
    // the recording stops before it and a replay is over.
    bool load(std::string_view bytes, int slot, const std::string &name, std::string &error);
    // Puts the console back as `bytes` say, with the loader's every check, and nothing more: no
    // undo is kept and nothing is said, and play goes on from there as a new stretch. For a
    // frontend's own states, which its rewind and run-ahead restore every frame. Refused, the game
    // is as it was and `error` says why in one line.
    bool restore(std::string_view bytes, std::string &error);
    // The game as it was before the last load (after an undo, as it was before the undo, so that
    // a second undo puts the load back), a new stretch of play as after a load; true if it was
    // undone. The notice says what happened.
    bool undoLoad();
    // The state slots, kept in the face's store. A save keeps what the slot held for its undo
    // (refused if that cannot be read); a load is load() of the slot's bytes; undoSave puts the
    // slot the last save wrote over back as it was, or empty again. True if it was done; the
    // notice says what happened, and `error` is the store's or the load's whole line for a log.
    bool saveSlot(int slot, SlotStore &store, std::string &error);
    bool loadSlot(int slot, SlotStore &store, std::string &error);
    bool undoSave(SlotStore &store, std::string &error);
    // The slot undoSave would put back (0: none).
    int slotToUndo() const { return savedSlot_; }

    // Whether the last load or undo ended a recording that had run until then.
    bool loadEndedRecording() const { return loadEndedRecording_; }

    // A replay of `script` from here; any game key takes over (takeOver) and the player plays on.
    void startReplay(const host::KeyScript &script);
    bool replaying() const { return replaying_; }
    bool waitingAfterReplay() const { return waitingAfterReplay_; }
    // A face showed the notice at `seconds` on its clock. What it shows at `seconds` is then
    // showing(seconds): the notice for its time from when it came (noticeSeconds: two seconds, or
    // six for an error, which has a reason to read), or for as long as it holds (noticeHolds),
    // and after that what stays true: "Paused", or nothing.
    void noticeShownAt(double seconds) { noticeSince_ = seconds; }
    double noticeSeconds() const;
    double noticeEnds() const { return noticeSince_ + noticeSeconds(); }
    Notice showing(double seconds) const;
    // Whether the notice still says what to do: a replay's while it plays, its end's while the
    // game waits for a game key. A face keeps such a notice up past its usual time.
    bool noticeHolds() const {
        return (notice_.said == Said::ReplayStarted && replaying_) ||
               (notice_.said == Said::ReplayOver && waitingAfterReplay_);
    }
    // The replay's keys for the next frame; false at its end: the replay is over, and the game
    // waits paused for a game key.
    bool replayKeys(u16 &held);
    // A game key: while a replay plays, it ends there and the player plays on; after its end,
    // the game is no longer paused. True if it did either.
    bool takeOver();

    std::uint64_t frames() const { return frames_; }
    bool recording() const { return recording_; }
    const host::KeyScript &recorded() const { return recorded_; }
    const host::History &history() const { return history_; }

  private:
    void begin();
    void beginStretch();

    std::uint64_t frames_ = 0;      // frames of play since power-on, as the picture shows
    std::uint64_t rewindTicks_ = 0; // display frames the rewind has been held
    std::uint64_t rewound_ = 0;     // frames it has gone back
    u32 eaten_ = 0;                 // small fish eaten since power-on
    std::size_t replayRun_ = 0;     // the run the replay has reached
    double noticeSince_ = 0;        // when a face first showed the notice, on its clock
    host::KeyScript recorded_;
    host::KeyScript replay_;
    std::string beforeLoad_; // the state of the game before the last load, or nothing
    std::optional<std::string> slotBefore_;
    Notice notice_;
    host::History history_;
    int savedSlot_ = 0;            // the slot the last save wrote over (0: none to undo)
    std::uint32_t replayUsed_ = 0; // the replay's frames of its run already played
    bool paused_ = false;
    bool waitingAfterReplay_ = false; // paused at a replay's end until a game key
    bool sayRecordingEnds_ = true;
    bool loadEndedRecording_ = false;
    bool recording_ = false;
    bool rewinding_ = false;
    bool rewindable_ = true;
    bool rewoundAll_ = false; // the last display frame of it went back as far as it should
    bool replaying_ = false;
    bool loadUndone_ = false; // the last load's undo is in force (another undo puts the load back)
};

} // namespace session
