// What the desktop player keeps on disk: the state slots with the undo of the last load and the
// last save, pictures and animations in the pictures folder, and the recording of the keys.
#include "desktop/folders.h"
#include "desktop/player.h"
#include "host/command_line/text.h"
#include "host/files/files.h"
#include "host/files/png.h"
#include "host/files/saved_files.h"
#include "host/state/state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace desktop {

namespace {
// What went wrong, without the file's name in front: the bar has no room for a whole path,
// which the log line gives instead.
std::string reasonOf(const std::string &error, const std::string &path) {
    const std::string named = host::shownName(path) + ": ";
    return error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
}

// The same for a picture or an animation, whose folder the reason may name: by its own name
// alone in the bar ("'afile' is not a folder"), whole in the log.
std::string captureReason(const std::string &error, const std::string &path,
                          const std::string &folder) {
    std::string reason = reasonOf(error, path);
    for (const std::string &whole : {host::quotedName(folder), host::shownName(folder)}) {
        const std::size_t at = reason.find(whole);
        if (at != std::string::npos) {
            reason.replace(at, whole.size(), host::quotedName(host::nameOf(folder)));
            break;
        }
    }
    return reason;
}
} // namespace

void Player::saveSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    const std::string path = slotPath(slot);
    std::string error;
    std::string before;
    struct stat info {};
    const bool existed = lstat(path.c_str(), &info) == 0;
    if (existed && !host::readTextFile(path, before, error, host::MAX_STATE_BYTES)) {
        say(session::Said::StateNotKeptForUndo, slot, reasonOf(error, path),
            name + " not saved: " + error);
        return;
    }
    if (makeFolders(dataFolder_, error) && host::saveStateFile(path, error)) {
        play_.saved(slot, existed ? std::optional<std::string>(std::move(before)) : std::nullopt);
        showNotice(name + " saved to " + path);
    } else {
        say(session::Said::StateNotSaved, slot, reasonOf(error, path),
            name + " not saved: " + error);
    }
}

// A loaded state begins a new stretch of play: what was played before it cannot be run
// backwards into, and a recording from power-on cannot go past it.
void Player::beginNewStretch(const std::string &log) {
    window_.pictureRestored();
    if (play_.loadEndedRecording()) {
        saveRecording();
    }
    showNotice(log);
    present();
}

void Player::loadSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    const std::string path = slotPath(slot);
    std::string error;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        say(session::Said::NothingSavedThere, slot, {},
            name + " not loaded: nothing saved in " + path);
        return;
    }
    std::string bytes;
    if (!host::readTextFile(path, bytes, error, host::MAX_STATE_BYTES)) {
        say(session::Said::StateNotLoaded, slot, reasonOf(error, path),
            name + " not loaded: " + error);
        return;
    }
    if (!play_.load(bytes, slot, path, error)) {
        showNotice(name + " not loaded: " + error);
        return;
    }
    beginNewStretch();
}

void Player::undoLoad() {
    if (play_.undoLoad()) {
        beginNewStretch();
    } else {
        showNotice();
    }
}

void Player::undoSave() {
    int slot = 0;
    const std::optional<std::string> *before = nullptr;
    if (!play_.saveToUndo(slot, before)) {
        showNotice();
        return;
    }
    const std::string path = slotPath(slot);
    std::string error;
    const bool undone = before->has_value() ? host::writeFileWhole(path, **before, error)
                                            : (unlink(path.c_str()) == 0 || errno == ENOENT);
    if (!undone) {
        if (error.empty()) {
            error = path + ": " + std::strerror(errno);
        }
        say(session::Said::SaveNotUndone, 0, reasonOf(error, path), "Save not undone: " + error);
        return;
    }
    play_.saveUndone();
    showNotice(play_.notice().words + " (" + path + ")");
}

void Player::toggleGif() {
    std::string error;
    if (!gifPath_.empty()) {
        if (gifFrames_ == 0) {
            // A GIF of no pictures is no GIF: other programs refuse one.
            gif_.abandon();
            say(session::Said::GifEmpty);
        } else if (gif_.close(error)) {
            say(session::Said::GifSaved, 0, host::nameOf(gifPath_), "GIF saved to " + gifPath_);
        } else {
            say(session::Said::GifNotSaved, 0, reasonOf(error, gifPath_), "No GIF saved: " + error);
        }
        gifPath_.clear();
        return;
    }
    const std::string &folder = capturesFolder();
    const std::string path = capturePath(folder, ".gif");
    if (!makeFolders(folder, error) || !gif_.open(path, error)) {
        say(session::Said::GifNotSaved, 0, captureReason(error, path, folder),
            "No GIF saved: " + error);
        return;
    }
    gifPath_ = path;
    gifFrames_ = 0;
    say(session::Said::GifRecording);
}

void Player::saveScreenshot() {
    const std::string &folder = capturesFolder();
    std::string error;
    const std::string path = capturePath(folder, ".png");
    if (makeFolders(folder, error) &&
        host::writePng(path, play_.picture(), SCREEN_WIDTH, SCREEN_HEIGHT, error)) {
        say(session::Said::PictureSaved, 0, host::nameOf(path),
            "frame " + std::to_string(play_.frames()) + " saved to " + path);
    } else {
        say(session::Said::PictureNotSaved, 0, captureReason(error, path, folder),
            "No picture saved: " + error);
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
        say(session::Said::RecordingNotWritten, 0, error);
    }
}

} // namespace desktop
