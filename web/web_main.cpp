// The game in a web page. The page script calls these: power on once, then one display frame at
// a time with the keys held, and the picture as RGBA bytes for the canvas. The play around the
// game (the recording, rewinding, replays, pause, fast-forward and every notice) is the desktop
// player's own, session::Play; the page reads keys and shows pictures and the notice's words.
#include "host/colour.h"
#include "host/command_line/text.h"
#include "host/keyscript.h"
#include "host/replay_link.h"
#include "host/shown_picture.h"
#include "host/state/state.h"
#include "platform/hardware.h"
#include "release.h"
#include "session/controls.h"
#include "session/play.h"

#include <algorithm>
#include <string>

#include <emscripten/emscripten.h>

namespace {
unsigned char picture[SCREEN_PIXELS * 4];
std::string stateBytes;   // a state saved, or about to be loaded
bool stateOversized;      // the page was given more bytes than a state can hold
session::Play play;       // frames, recording, rewind and replay
host::ShownPicture shown; // what the page's canvas shows
std::string pageText;  // text the page hands over: a link's key script, a slot's old text, a notice
std::string text;      // the last text handed to the page
std::string linkBytes; // a replay link's data, deflated, as webReadLink found it
std::string slotBytes; // what the page's storage handed back: a slot's bytes, or an error
bool slotOversized;    // more bytes than a state can hold

// The page's storage, one call for each thing a store does (program.js, pageSlots): 1 done (a
// read's bytes in webSlotRoom), 0 nothing saved there, -1 failed (webSlotRoom holds why).
enum class SlotCall { Read, Write, Remove, Keep, PutBack };
EM_JS(int, pageSlots, (int call, int slot, const char *bytes, int size),
      { return Module.pageSlots(call, slot, bytes, size); });

// The slots in the browser's storage: the state's bytes as the page keeps them (base64 text), and
// for a save's undo the text itself, as its UTF-16 code units, so that whatever text was there
// is put back exactly.
class PageSlots : public session::SlotStore {
  public:
    std::string name(int slot) const override { return "state " + std::to_string(slot); }
    Read read(int slot, std::string &bytes, std::string &error) override {
        return fetch(SlotCall::Read, slot, bytes, error);
    }
    bool write(int slot, std::string_view bytes, std::string &error) override {
        return call(SlotCall::Write, slot, bytes, error);
    }
    bool remove(int slot, std::string &error) override {
        return call(SlotCall::Remove, slot, {}, error);
    }
    Read keep(int slot, std::string &kept, std::string &error) override {
        return fetch(SlotCall::Keep, slot, kept, error);
    }
    bool putBack(int slot, const std::string &kept, std::string &error) override {
        return call(SlotCall::PutBack, slot, kept, error);
    }

  private:
    static int ask(SlotCall what, int slot, std::string_view bytes) {
        slotOversized = false;
        slotBytes.clear();
        return pageSlots(static_cast<int>(what), slot, bytes.data(),
                         static_cast<int>(bytes.size()));
    }
    static bool call(SlotCall what, int slot, std::string_view bytes, std::string &error) {
        if (ask(what, slot, bytes) < 0) {
            error = slotBytes;
            return false;
        }
        return true;
    }
    static Read fetch(SlotCall what, int slot, std::string &bytes, std::string &error) {
        const int got = ask(what, slot, {});
        if (got < 0 || slotOversized) {
            error = slotOversized ? std::string(host::TOO_LARGE) : slotBytes;
            return Read::Failed;
        }
        if (got == 0) {
            return Read::Empty;
        }
        bytes = std::move(slotBytes);
        return Read::Found;
    }
};
PageSlots slots;
// A picked or dropped file's name as the notices give it: at most 255 bytes, as a file system
// allows, cut between two characters; a file with no name says so.
std::string fileName(std::string_view name) {
    std::size_t end = std::min<std::size_t>(name.size(), 255);
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.empty() ? std::string("a file with no name") : std::string(name.substr(0, end));
}

const char *handed(std::string words) {
    text = std::move(words);
    return text.c_str();
}
} // namespace

extern "C" {

// The page records from power-on, as the desktop player does with --record, for its links and
// downloads; a load that ends the recording is not said on every load.
EMSCRIPTEN_KEEPALIVE void webPowerOn() {
    play.powerOn(true, false);
    shown.forget();
}

EMSCRIPTEN_KEEPALIVE const char *webRelease() {
    return BUBBLEFISH_VERSION;
}

// One display frame of the console, as the play runs it (session::Play::displayFrame): `keys`
// is a mask of the console's key bits, held or tapped; `rewind` and `fastForward` whether those
// tools are held. The frames played (or gone back), or -1 when a replay has just ended: the game
// waits paused for a game key (webTakeOver), and the notice says so.
EMSCRIPTEN_KEEPALIVE int webDisplayFrame(int keys, int rewind, int fastForward) {
    session::FrameWatcher frames;
    const session::Hands hands{static_cast<u16>(keys & KEYS_ALL), rewind != 0, fastForward != 0};
    const session::Step step = play.displayFrame(hands, session::FAST_FORWARD, frames);
    if (step.rewound > 0) {
        shown.restored();
    }
    return step.replayEnded ? -1 : step.played + step.rewound;
}

// Frames of play since power-on, as the picture shows.
EMSCRIPTEN_KEEPALIVE double webFrames() {
    return static_cast<double>(play.frames());
}

// The rewind let go: play goes on from where it stopped.
EMSCRIPTEN_KEEPALIVE void webEndRewind() {
    play.endRewind();
}

// The recording: whether it still runs from power-on (a load ends it), its lines for a replay
// link, and the whole key script file for a download.
EMSCRIPTEN_KEEPALIVE int webRecording() {
    return play.recording() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char *webRecordingLines() {
    return handed(host::keyScriptLines(play.recorded()));
}

EMSCRIPTEN_KEEPALIVE const char *webRecordingFile() {
    return handed(host::formatKeyScript(play.recorded()));
}

// What the rewind history holds: its bytes, and how many frames back it reaches.
EMSCRIPTEN_KEEPALIVE double webRewindBytes() {
    return static_cast<double>(play.history().bytes());
}

EMSCRIPTEN_KEEPALIVE double webRewindReach() {
    return static_cast<double>(play.history().frame() - play.history().oldest());
}

// The picture as RGBA bytes, as the last webPictureRows left it.
EMSCRIPTEN_KEEPALIVE const unsigned char *webPicture() {
    return picture;
}

// Brings the RGBA picture up to the console's, converting only the rows that changed since the
// page last drew, and gives the band of rows to draw again as first * 256 + count: 0 when the
// picture is as the page shows it.
EMSCRIPTEN_KEEPALIVE int webPictureRows() {
    const u16 *pixels = play.picture();
    const host::RowSpan rows = shown.update(pixels, play.pictureStores());
    for (int row = rows.first; row < rows.first + rows.count; ++row) {
        if (!shown.changed(row)) {
            continue;
        }
        for (int i = row * SCREEN_WIDTH; i < (row + 1) * SCREEN_WIDTH; ++i) {
            host::toRgb(pixels[i], &picture[i * 4]);
            picture[i * 4 + 3] = 255;
        }
    }
    return rows.first * 256 + rows.count;
}

EMSCRIPTEN_KEEPALIVE int webState() {
    return static_cast<int>(play.screen());
}

// How long a display frame of the console lasts, for the page's clock.
EMSCRIPTEN_KEEPALIVE double webFrameMilliseconds() {
    return 1000.0 * CYCLES_PER_FRAME / CPU_CLOCK_HZ;
}

// Saving: the state's bytes, then how many; the page keeps them in localStorage.
EMSCRIPTEN_KEEPALIVE const char *webSaveState() {
    stateBytes = host::saveState();
    return stateBytes.data();
}

EMSCRIPTEN_KEEPALIVE int webStateSize() {
    return static_cast<int>(stateBytes.size());
}

// Loading: room for `size` bytes, which the page fills, then the load itself; refused, the
// console is as it was and webWords says why. More bytes than a state can hold get no room
// at all (a null pointer, for the page to copy nothing), and the load that follows is refused.
EMSCRIPTEN_KEEPALIVE char *webStateBuffer(int size) {
    stateOversized = size < 0 || static_cast<std::size_t>(size) > host::MAX_STATE_BYTES;
    stateBytes.assign(stateOversized ? 0 : static_cast<std::size_t>(size), '\0');
    return stateOversized ? nullptr : stateBytes.data();
}

// Loading a state file: its bytes in webStateBuffer, its name in webTextBuffer; `unread` 1 when
// the browser could not read the file.
EMSCRIPTEN_KEEPALIVE int webLoadFile(int unread) {
    std::string error;
    const std::string name = fileName(pageText);
    if (unread != 0) {
        play.say(session::Said::FileNotLoaded, 0,
                 host::shownName(name) + ": the browser could not read it");
        return 0;
    }
    if (stateOversized) {
        play.say(session::Said::FileNotLoaded, 0,
                 host::shownName(name) + ": " + std::string(host::TOO_LARGE));
        return 0;
    }
    if (!play.load(stateBytes, 0, name, error)) {
        return 0;
    }
    shown.restored();
    return 1;
}

// Room for `size` bytes of text that the page fills for the call that follows.
EMSCRIPTEN_KEEPALIVE char *webTextBuffer(int size) {
    pageText.assign(static_cast<std::size_t>(std::max(size, 0)), '\0');
    return pageText.data();
}

// The state slots: saved, loaded and the last save undone by the play, in the page's storage
// (PageSlots). True if done; the notice says how it went.
EMSCRIPTEN_KEEPALIVE int webSaveSlot(int slot) {
    std::string error;
    return play.saveSlot(slot, slots, error) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int webLoadSlot(int slot) {
    std::string error;
    if (!play.loadSlot(slot, slots, error)) {
        return 0;
    }
    shown.restored();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int webUndoSave() {
    std::string error;
    return play.undoSave(slots, error) ? 1 : 0;
}

// Room for `size` bytes that the page's storage hands back to PageSlots: a slot's state, its text
// or why it could not. A `state` of more than a state can hold gets no room (a null pointer), and
// the read is refused.
EMSCRIPTEN_KEEPALIVE char *webSlotRoom(int size, int state) {
    slotOversized =
        size < 0 || (state != 0 && static_cast<std::size_t>(size) > host::MAX_STATE_BYTES);
    slotBytes.assign(slotOversized ? 0 : static_cast<std::size_t>(size), '\0');
    return slotOversized ? nullptr : slotBytes.data();
}

// F5: the game as it was before the last load; the notice says what happened.
EMSCRIPTEN_KEEPALIVE int webUndoLoad() {
    if (!play.undoLoad()) {
        return 0;
    }
    shown.restored();
    return 1;
}

// The notice: the words under the picture, and the name of its code ("StateLoaded").
EMSCRIPTEN_KEEPALIVE const char *webWords() {
    return play.notice().words.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *webSaid() {
    return handed(std::string(session::nameOf(play.notice().said)));
}

// A notice the page asks for: webTextBuffer holds the code's name, a line break, and the text for
// the words (a reason, a name); false for no such code, or for a number that is no whole number a
// notice can hold.
bool pageNotice(double number, session::Said &said, std::string_view &text) {
    if (!(number >= -1e15 && number <= 1e15) ||
        number != static_cast<double>(static_cast<std::int64_t>(number))) {
        return false;
    }
    const std::size_t lineBreak = std::min(pageText.find('\n'), pageText.size());
    if (!session::saidNamed(std::string_view(pageText).substr(0, lineBreak), said)) {
        return false;
    }
    text = lineBreak < pageText.size() ? std::string_view(pageText).substr(lineBreak + 1) : "";
    return true;
}

// What the page met on its side, said as the player says it; 0 for a notice there is not.
EMSCRIPTEN_KEEPALIVE int webSay(double number) {
    session::Said said = session::Said::Nothing;
    std::string_view text;
    if (!pageNotice(number, said, text)) {
        return 0;
    }
    play.say(said, static_cast<std::int64_t>(number), text);
    return 1;
}

// A notice's words without saying it, for the page's own lines; "" for a notice there is not.
EMSCRIPTEN_KEEPALIVE const char *webWordsOf(double number) {
    session::Said said = session::Said::Nothing;
    std::string_view text;
    if (!pageNotice(number, said, text)) {
        return handed("");
    }
    return handed(session::notice(said, static_cast<std::int64_t>(number), text).words);
}

// Pause: set, and whether the game is paused (a replay's end pauses it too).
EMSCRIPTEN_KEEPALIVE void webSetPaused(int on) {
    play.setPaused(on != 0);
}

EMSCRIPTEN_KEEPALIVE int webPaused() {
    return play.paused() ? 1 : 0;
}

// Fast-forward held: the frames of play for this display frame, and the notice says so.
EMSCRIPTEN_KEEPALIVE int webFastForward() {
    return play.fastForward(session::FAST_FORWARD);
}

// Replay links, read and written here as the runner reads and writes them, but for the deflate,
// which is the browser's (the page has no zlib): webReadLink reads the link in webTextBuffer (the
// page's address) to its deflated bytes (webLinkBytes, webLinkSize) for the page to inflate, to
// at most webLinkLimit bytes; 0, and the notice says why, for a link of another release or none,
// or one that is not base64url.
EMSCRIPTEN_KEEPALIVE int webReadLink() {
    std::string from;
    switch (host::unpackReplayLink(pageText, BUBBLEFISH_VERSION, from, linkBytes)) {
    case host::LinkFault::None:
        return 1;
    case host::LinkFault::NamesNoRelease:
        play.say(session::Said::LinkNamesNoRelease);
        return 0;
    case host::LinkFault::AnotherRelease:
        play.say(session::Said::LinkFromAnotherRelease, 0, from.substr(0, 24));
        return 0;
    case host::LinkFault::NotALink:
    case host::LinkFault::NoData:
    case host::LinkFault::NotBase64url:
    case host::LinkFault::TooLarge:
    case host::LinkFault::Damaged:
    case host::LinkFault::NotAScript:
        play.say(session::Said::LinkDamaged);
        return 0;
    }
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char *webLinkBytes() {
    return linkBytes.data();
}

EMSCRIPTEN_KEEPALIVE int webLinkSize() {
    return static_cast<int>(linkBytes.size());
}

EMSCRIPTEN_KEEPALIVE int webLinkLimit() {
    return static_cast<int>(host::MAX_LINK_SCRIPT_BYTES);
}

// The link's #replay= part for the recording's lines deflated, which the page has put in
// webTextBuffer.
EMSCRIPTEN_KEEPALIVE const char *webWriteLink() {
    return handed(host::packReplayLink(BUBBLEFISH_VERSION, pageText));
}

// The link's key script, inflated by the page into webTextBuffer (`inflated` 0: it would not
// inflate; more than webLinkLimit bytes: it holds too much), read by the runner's own reader, so
// that a link plays on the page exactly when it plays in bubblefish-run, and played from here
// on: 1, or 0 for a script the runner would refuse; the notice says which. With `powerOn`, a
// script that plays is played from power-on, and one refused leaves the game as it was. A game
// key takes it over (webTakeOver, 1 if it did, or if it woke the game paused at the replay's end).
EMSCRIPTEN_KEEPALIVE int webStartReplay(int inflated, int powerOn) {
    host::KeyScript script;
    std::string error;
    if (inflated == 0) {
        play.say(session::Said::LinkDamaged);
        return 0;
    }
    if (pageText.size() > host::MAX_LINK_SCRIPT_BYTES) {
        play.say(session::Said::LinkTooLarge);
        return 0;
    }
    if (!host::parseKeyScript(pageText, "the replay link", script, error)) {
        play.say(session::Said::LinkDamaged);
        return 0;
    }
    // As the runner refuses it: a script of no frames has nothing to play.
    if (script.frames() == 0) {
        play.say(session::Said::LinkHoldsNoFrames);
        return 0;
    }
    if (powerOn != 0) {
        webPowerOn();
    }
    play.startReplay(script);
    return 1;
}

// The page showed the notice at `seconds` on its clock; what it shows at `seconds` then: the
// notice, for its time or while it holds, else "Paused" or nothing (session::Play::showing).
EMSCRIPTEN_KEEPALIVE void webNoticeShownAt(double seconds) {
    play.noticeShownAt(seconds);
}

// The moment on the page's clock the notice ends, unless it holds.
EMSCRIPTEN_KEEPALIVE double webNoticeEnds() {
    return play.noticeEnds();
}

EMSCRIPTEN_KEEPALIVE const char *webShowing(double seconds) {
    return handed(play.showing(seconds).words);
}

// Whether the notice still says what to do (a replay's, while it plays or waits at its end).
EMSCRIPTEN_KEEPALIVE int webNoticeHolds() {
    return play.noticeHolds() ? 1 : 0;
}

// Whether play is the player's own: no replay plays or waits at its end.
EMSCRIPTEN_KEEPALIVE int webReplaying() {
    return play.replaying() || play.waitingAfterReplay() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int webTakeOver() {
    return play.takeOver() ? 1 : 0;
}
}
