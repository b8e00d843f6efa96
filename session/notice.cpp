#include "session/notice.h"

#include <array>

namespace session {
namespace {

struct Wording {
    Said said;
    std::string_view name; // the code's own name, as the page asks for it
    std::string_view words;
    bool error;
};

constexpr std::array WORDINGS = {
    Wording{Said::Nothing, "Nothing", "", false},
    Wording{Said::Paused, "Paused", "Paused", false},
    Wording{Said::FastForward, "FastForward", "Fast-forward \u00D7{n}", false},
    Wording{Said::FastForwardFlatOut, "FastForwardFlatOut", "Fast-forward, as fast as it goes",
            false},
    Wording{Said::Rewinding, "Rewinding", "Rewinding: {t} s back", false},
    Wording{Said::RewoundAsFarAsItGoes, "RewoundAsFarAsItGoes", "Rewound as far as it goes", false},
    Wording{Said::StateSaved, "StateSaved", "State {n} saved", false},
    Wording{Said::StateNotSaved, "StateNotSaved", "State {n} not saved: {t}", true},
    Wording{Said::StateNotKeptForUndo, "StateNotKeptForUndo",
            "State {n} not saved: what is there cannot be kept for an undo: {t}", true},
    Wording{Said::StateLoaded, "StateLoaded", "State {n} loaded", false},
    Wording{Said::StateLoadedRecordingEnds, "StateLoadedRecordingEnds",
            "State {n} loaded; the recording ends before it", false},
    Wording{Said::NothingSavedThere, "NothingSavedThere",
            "State {n} not loaded: nothing saved there", true},
    Wording{Said::FileLoaded, "FileLoaded", "Loaded {t}", false},
    Wording{Said::FileNotLoaded, "FileNotLoaded", "Not loaded: {t}", true},
    Wording{Said::FileSaved, "FileSaved", "State saved as {t}", false},
    Wording{Said::StateNotLoaded, "StateNotLoaded", "State {n} not loaded: {t}", true},
    Wording{Said::FromAnotherRelease, "FromAnotherRelease", "State {n} is from another release",
            true},
    Wording{Said::FromAnotherBuild, "FromAnotherBuild",
            "State {n} is from another build of the game", true},
    Wording{Said::NoLoadToUndo, "NoLoadToUndo", "No load to undo", false},
    Wording{Said::LoadNotUndone, "LoadNotUndone", "Load not undone: {t}", true},
    Wording{Said::LoadUndone, "LoadUndone", "Load undone (F5 again loads it back)", false},
    Wording{Said::LoadUndoneRecordingEnds, "LoadUndoneRecordingEnds",
            "Load undone (F5 again loads it back); the recording ends before it", false},
    Wording{Said::LoadPutBack, "LoadPutBack", "Load put back (F5 again undoes it)", false},
    Wording{Said::LoadPutBackRecordingEnds, "LoadPutBackRecordingEnds",
            "Load put back (F5 again undoes it); the recording ends before it", false},
    Wording{Said::NoSaveToUndo, "NoSaveToUndo", "No save to undo", false},
    Wording{Said::SaveNotUndone, "SaveNotUndone", "Save not undone: {t}", true},
    Wording{Said::SaveUndoneEmpty, "SaveUndoneEmpty", "Save undone: State {n} is empty again",
            false},
    Wording{Said::SaveUndone, "SaveUndone", "Save undone: State {n} is as it was before", false},
    Wording{Said::PictureSaved, "PictureSaved", "Picture saved: {t}", false},
    Wording{Said::PictureNotSaved, "PictureNotSaved", "No picture saved: {t}", true},
    Wording{Said::GifRecording, "GifRecording", "Recording GIF", false},
    Wording{Said::GifSaved, "GifSaved", "GIF saved: {t}", false},
    Wording{Said::GifEmpty, "GifEmpty", "No GIF saved: no frame was played while recording", true},
    Wording{Said::GifNotSaved, "GifNotSaved", "No GIF saved: {t}", true},
    Wording{Said::RecordingSaved, "RecordingSaved", "Recording saved", false},
    Wording{Said::RecordingSavedToTheLoad, "RecordingSavedToTheLoad",
            "Recording saved, up to the load", false},
    Wording{Said::RecordingNotWritten, "RecordingNotWritten", "{t} (trying again)", true},
    Wording{Said::LinkCopied, "LinkCopied", "Replay link copied ({n} characters)", false},
    Wording{Said::LinkToTheLoadCopied, "LinkToTheLoadCopied",
            "Replay link up to the load copied ({n} characters)", false},
    Wording{Said::LinkInAddressBar, "LinkInAddressBar", "Replay link is in the address bar", false},
    Wording{Said::LinkToTheLoadInAddressBar, "LinkToTheLoadInAddressBar",
            "Replay link up to the load is in the address bar", false},
    Wording{Said::ReplayStarted, "ReplayStarted", "Replay of {n} s: any game key takes over",
            false},
    Wording{Said::ReplayOver, "ReplayOver", "Replay over: any game key plays on", false},
    Wording{Said::PlayingOn, "PlayingOn", "You play on from frame {n}", false},
    Wording{Said::LinkDamaged, "LinkDamaged", "This replay link is damaged", true},
    Wording{Said::LinkTooLarge, "LinkTooLarge", "This replay link holds too much to play", true},
    Wording{Said::LinkFromAnotherRelease, "LinkFromAnotherRelease",
            "This replay link is from release {t}, not " BUBBLEFISH_VERSION, true},
    Wording{Said::LinkNamesNoRelease, "LinkNamesNoRelease", "This replay link names no release",
            true},
    Wording{Said::LinkHoldsNoFrames, "LinkHoldsNoFrames", "This replay link holds no frames", true},
    Wording{Said::FullScreenRefused, "FullScreenRefused", "Full screen needs a window manager",
            true},
    Wording{Said::FullScreenNotAllowed, "FullScreenNotAllowed", "Full screen is not allowed here",
            true},
    Wording{Said::Failed, "Failed", "{t}", true},
};

// The table is in the order of the codes, so a code is its own index.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < WORDINGS.size(); ++i) {
        if (static_cast<std::size_t>(WORDINGS[i].said) != i) {
            return false;
        }
    }
    return static_cast<std::size_t>(Said::Failed) + 1 == WORDINGS.size();
}
static_assert(inOrder());

} // namespace

bool saidNamed(std::string_view name, Said &said) {
    for (const Wording &wording : WORDINGS) {
        if (wording.name == name) {
            said = wording.said;
            return true;
        }
    }
    return false;
}

std::string_view nameOf(Said said) {
    return WORDINGS[static_cast<std::size_t>(said)].name;
}

Notice notice(Said said, std::int64_t number, std::string_view text) {
    const Wording &wording = WORDINGS[static_cast<std::size_t>(said)];
    Notice made{said, "", wording.error};
    const std::string_view words = wording.words;
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (words.substr(at, 3) == "{n}") {
            made.words += std::to_string(number);
            at += 2;
        } else if (words.substr(at, 3) == "{t}") {
            made.words += text;
            at += 2;
        } else {
            made.words += words[at];
        }
    }
    return made;
}

} // namespace session
