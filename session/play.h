// The play around the game that the desktop player and the page share: the frames played since
// power-on, the recording of their keys (a rewind takes back the frames it undoes, a load ends
// it), rewinding with its speed steps, and the replay of a key script that a game key takes over.
// A face reads the keys and shows the picture and the words; what happens to the play is here.
#pragma once

#include "host/keyscript.h"
#include "host/state/history.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace session {

class Play {
  public:
    // Power on; with `record`, the keys of every frame from now on are kept.
    void powerOn(bool record);
    // One frame of play with these keys held.
    void playFrame(u16 held);

    // One display frame of rewinding: back one frame, more the longer it has been held (a rewind
    // begins again after endRewind). It gives the frames it went back; once nothing older is
    // kept, fewer than it would have, and rewindWords says so.
    int rewind();
    void endRewind() { rewinding_ = false; }
    bool rewinding() const { return rewinding_; }
    std::string rewindWords() const;

    // Loads the state in `bytes` as `what` ("State 2"); `name` begins the error, as restoreState
    // has it. Refused, the game is as it was, `words` are what a notice says (the reason, with no
    // build ids) and `error` the whole line for a log. Loaded, the game as it was is kept for
    // undoLoad, and a new stretch of play begins: play before it cannot be run backwards into,
    // the recording stops before it and a replay is over.
    bool load(std::string_view bytes, const std::string &what, const std::string &name,
              std::string &words, std::string &error);
    // The game as it was before the last load (after an undo, as it was before the undo, so that
    // a second undo puts the load back), a new stretch of play as after a load. `words` say what
    // happened; true if it was undone.
    bool undoLoad(std::string &words);
    // A save wrote over `slot`, which held `before` (nothing: it was empty), kept for its undo.
    void saved(int slot, std::optional<std::string> before);
    // The last save to undo: its slot, and what the slot held before it, for the face to put
    // back; false, with the words to say, when there is none.
    bool saveToUndo(int &slot, const std::optional<std::string> *&before, std::string &words) const;
    // The face has put the slot back: the words to say, and nothing more to undo.
    std::string saveUndone();

    // Whether the last load or undo ended a recording that had run until then.
    bool loadEndedRecording() const { return loadEndedRecording_; }

    // A replay of `script` from here; any game key takes over (takeOver) and the player plays on.
    void startReplay(const host::KeyScript &script);
    bool replaying() const { return replaying_; }
    // The replay's keys for the next frame; false at its end, and the replay is over.
    bool replayKeys(u16 &held);
    // A game key while a replay plays: it ends there, and the player plays on. True if one did.
    bool takeOver();

    std::uint64_t frames() const { return frames_; }
    bool recording() const { return recording_; }
    const host::KeyScript &recorded() const { return recorded_; }
    const host::History &history() const { return history_; }

  private:
    void beginStretch();

    host::History history_;
    std::string beforeLoad_; // the state of the game before the last load, or nothing
    bool loadEndedRecording_ = false;
    int savedSlot_ = 0; // the slot the last save wrote over (0: none to undo)
    std::optional<std::string> slotBefore_;
    host::KeyScript recorded_;
    bool recording_ = false;
    std::uint64_t frames_ = 0; // frames of play since power-on, as the picture shows
    bool rewinding_ = false;
    std::uint64_t rewindTicks_ = 0; // display frames the rewind has been held
    std::uint64_t rewound_ = 0;     // frames it has gone back
    bool rewoundAll_ = false;       // the last display frame of it went back as far as it should
    host::KeyScript replay_;
    std::size_t replayRun_ = 0;    // the run the replay has reached
    std::uint32_t replayUsed_ = 0; // its frames already played
    bool replaying_ = false;
};

} // namespace session
