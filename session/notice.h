// What the player says under the picture, on the desktop and on the page alike: a code for what
// happened, which a face can act on, and the words it shows. Every notice of both faces is made
// here, so they say the same thing the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace session {

// {n} is a number in the words, {t} a text (a name, a reason, a figure).
enum class Said : std::uint8_t {
    Nothing,                   // no notice
    Paused,                    // Paused
    FastForward,               // Fast-forward ×{n}
    FastForwardFlatOut,        // Fast-forward, as fast as it goes
    Rewinding,                 // Rewinding: {t} s back
    RewoundAsFarAsItGoes,      // Rewound as far as it goes
    StateSaved,                // State {n} saved
    StateNotSaved,             // State {n} not saved: {t}
    StateNotKeptForUndo,       // State {n} not saved: what is there cannot be kept for an undo: {t}
    StateLoaded,               // State {n} loaded
    StateLoadedRecordingEnds,  // State {n} loaded; the recording ends before it
    NothingSavedThere,         // State {n} not loaded: nothing saved there
    FileLoaded,                // Loaded {t}
    FileNotLoaded,             // Not loaded: {t}
    FileSaved,                 // State saved as {t}
    StateNotLoaded,            // State {n} not loaded: {t}
    FromAnotherRelease,        // State {n} is from another release
    FromAnotherBuild,          // State {n} is from another build of the game
    NoLoadToUndo,              // No load to undo
    LoadNotUndone,             // Load not undone: {t}
    LoadUndone,                // Load undone (F5 again loads it back)
    LoadUndoneRecordingEnds,   // the same; the recording ends before it
    LoadPutBack,               // Load put back (F5 again undoes it)
    LoadPutBackRecordingEnds,  // the same; the recording ends before it
    NoSaveToUndo,              // No save to undo
    SaveNotUndone,             // Save not undone: {t}
    SaveUndoneEmpty,           // Save undone: State {n} is empty again
    SaveUndone,                // Save undone: State {n} is as it was before
    PictureSaved,              // Picture saved: {t}
    PictureNotSaved,           // No picture saved: {t}
    GifRecording,              // Recording GIF
    GifSaved,                  // GIF saved: {t}
    GifEmpty,                  // No GIF saved: no frame was played while recording
    GifNotSaved,               // No GIF saved: {t}
    RecordingSaved,            // Recording saved
    RecordingSavedToTheLoad,   // Recording saved, up to the load
    RecordingNotWritten,       // {t} (trying again)
    LinkCopied,                // Replay link copied ({n} characters)
    LinkToTheLoadCopied,       // Replay link up to the load copied ({n} characters)
    LinkInAddressBar,          // Replay link is in the address bar
    LinkToTheLoadInAddressBar, // Replay link up to the load is in the address bar
    ReplayStarted,             // Replay of {n} s: any game key takes over
    ReplayOver,                // Replay over: any game key plays on
    PlayingOn,                 // You play on from frame {n}
    LinkDamaged,               // This replay link is damaged
    LinkTooLarge,              // This replay link holds too much to play
    LinkFromAnotherRelease,    // This replay link is from release {t}, not this one
    LinkNamesNoRelease,        // This replay link names no release
    LinkHoldsNoFrames,         // This replay link holds no frames
    FullScreenRefused,         // Full screen needs a window manager
    FullScreenNotAllowed,      // Full screen is not allowed here
    Failed,                    // {t}: a failure in the words of the code that met it
};

struct Notice {
    Said said = Said::Nothing;
    std::string words;
    bool error = false; // something asked for was not done

    bool operator==(const Notice &) const = default;
};

Notice notice(Said said, std::int64_t number = 0, std::string_view text = {});

// A code by its name in this header ("StateSaved"), for the page; false for no such code.
bool saidNamed(std::string_view name, Said &said);
std::string_view nameOf(Said said);

} // namespace session
