// What the desktop player keeps on disk: the state slots with the undo of the last load and the
// last save, pictures and animations in the pictures folder, and the recording of the keys.
#include "desktop/player.h"
#include "host/command_line/text.h"
#include "host/files/files.h"
#include "host/files/folders.h"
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
// What went wrong with a picture or an animation, without the file's name in front (the bar has
// no room for a whole path, which the log line gives instead), and its folder, which the reason
// may name, by its own name alone ("'afile' is not a folder").
std::string captureReason(const std::string &error, const std::string &path,
                          const std::string &folder) {
    std::string reason = host::withoutName(error, path);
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

FileSlots::Read FileSlots::read(int slot, std::string &bytes, std::string &error) {
    const std::string path = name(slot);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return Read::Empty;
    }
    return host::readStateFile(path, bytes, error) ? Read::Found : Read::Failed;
}

bool FileSlots::write(int slot, std::string_view bytes, std::string &error) {
    return host::makeFolders(folder_, error) &&
           host::writeFileWhole(name(slot), std::string(bytes), error);
}

bool FileSlots::remove(int slot, std::string &error) {
    const std::string path = name(slot);
    if (unlink(path.c_str()) == 0 || errno == ENOENT) {
        return true;
    }
    error = path + ": " + std::strerror(errno);
    return false;
}

// The bar says what the play says; the log names the file whole.
void Player::saveSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    std::string error;
    if (play_.saveSlot(slot, slots_, error)) {
        showNotice(name + " saved to " + slots_.name(slot));
    } else {
        showNotice(name + " not saved: " + error);
    }
}

// A loaded state begins a new stretch of play: what was played before it cannot be run
// backwards into, and a recording from power-on cannot go past it.
void Player::beginNewStretch() {
    window_.pictureRestored();
    if (play_.loadEndedRecording()) {
        saveRecording();
    }
    showNotice();
    present();
}

void Player::loadSlot(int slot) {
    const std::string name = "State " + std::to_string(slot);
    std::string error;
    if (play_.loadSlot(slot, slots_, error)) {
        beginNewStretch();
    } else if (error.empty()) {
        showNotice(name + " not loaded: nothing saved in " + slots_.name(slot));
    } else {
        showNotice(name + " not loaded: " + error);
    }
}

void Player::undoLoad() {
    if (play_.undoLoad()) {
        beginNewStretch();
    } else {
        showNotice();
    }
}

void Player::undoSave() {
    const int slot = play_.slotToUndo();
    std::string error;
    if (play_.undoSave(slots_, error)) {
        showNotice(play_.notice().words + " (" + slots_.name(slot) + ")");
    } else {
        showNotice(error.empty() ? "" : "Save not undone: " + error);
    }
}

// The GIF being recorded is not saved: the bar says why, the log the whole of it.
void Player::gifNotSaved(const std::string &error) {
    say(session::Said::GifNotSaved, 0, host::withoutName(error, gifPath_),
        "No GIF saved: " + error);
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
            gifNotSaved(error);
        }
        gifPath_.clear();
        return;
    }
    const std::string &folder = capturesFolder();
    const std::string path = host::capturePath(folder, ".gif");
    if (!host::makeFolders(folder, error) || !gif_.open(path, error)) {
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
    const std::string path = host::capturePath(folder, ".png");
    if (host::makeFolders(folder, error) &&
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
