// bubblefish-run: plays the game with no display, from a key script, and writes what a person
// would want to look at: the last frame, a series of frames, an animated GIF.
#include "headless/options.h"
#include "host/command_line/text.h"
#include "host/digest.h"
#include "host/files/files.h"
#include "host/files/gif.h"
#include "host/files/png.h"
#include "host/files/saved_files.h"
#include "host/keyscript.h"
#include "host/replay_link.h"
#include "host/state/state.h"
#include "host/verification.h"
#include "release.h"
#include "session/play.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of --png-every if the run made it: a run that stops on an error takes it away
// again, so that nothing of the run is left behind.
std::string folderMade;

int fail(const std::string &message) {
    if (!folderMade.empty()) {
        rmdir(folderMade.c_str());
    }
    std::fprintf(stderr, "bubblefish-run: %s\n", message.c_str());
    return 1;
}

// A picture of the run, kept as its PNG bytes until the run is over.
struct Picture {
    std::string path;
    std::string bytes;
};

// The run's outputs, put in place together once the whole run has succeeded: each is first
// written whole beside its target (unnamed where the filesystem allows), with signals held off,
// and only when every one is written do they take their names. A run that fails on the way,
// on a full disk or past a file-size limit, leaves every file as it was before it began.
//
// Every file waiting holds a descriptor: where there are more of them than the process may hold
// open (`room`), those written so far take their names first, and the rest follow.
class Outputs {
  public:
    explicit Outputs(std::size_t room) : room_(room) {}

    bool stage(const std::string &path, const std::string &bytes, std::string &error) {
        if (files_.size() >= room_ && !commit(error)) {
            return false;
        }
        auto file = std::make_unique<host::PartFile>();
        if (!file->open(path, error)) {
            return false;
        }
        if (!file->write(bytes.data(), bytes.size(), error)) {
            return false;
        }
        files_.push_back(std::move(file));
        return true;
    }

    bool commit(std::string &error) {
        for (const auto &file : files_) {
            if (!file->commit(error)) {
                return false;
            }
        }
        files_.clear();
        return true;
    }

  private:
    std::size_t room_;
    std::vector<std::unique_ptr<host::PartFile>> files_;
};

// As many descriptors as the system lets this process have, for the files waiting: how many may
// wait at once, leaving some for what else the program has open (the animation among them).
std::size_t roomForWaitingFiles() {
    constexpr std::size_t KEPT_FOR_THE_REST = 32;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            getrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    return limit.rlim_cur > KEPT_FOR_THE_REST + 1 ? limit.rlim_cur - KEPT_FOR_THE_REST : 1;
}

// The game the runner plays: from power-on, or a state loaded, or a seed's first frame.
session::Play play;

// The picture on the screen now as the bytes of the PNG file `path` will hold.
bool encoded(const std::string &path, std::string &bytes, std::string &error) {
    if (!host::encodePng(play.picture(), SCREEN_WIDTH, SCREEN_HEIGHT, bytes, error)) {
        error = host::shownName(path) + ": cannot write: " + error;
        return false;
    }
    return true;
}

// Picture numbers as wide as the run's last frame number, six digits at least, so that the
// names sort in frame order.
std::size_t numberWidth(std::uint64_t frames) {
    return std::max<std::size_t>(6, std::to_string(frames).size());
}

std::string pictureName(std::uint64_t number, std::size_t width) {
    std::string digits = std::to_string(number);
    digits.insert(0, width - digits.size(), '0');
    return "frame-" + digits + ".png";
}

// Whether --png-every will write a picture of this name: frame-NNNNNN.png, with the run's width of
// digits, for a frame of the run that the interval picks.
bool pictureOfRun(const std::string &name, const headless::RunnerOptions &options,
                  std::uint64_t frames) {
    const std::size_t width = numberWidth(frames);
    std::uint64_t number = 0;
    return name.size() == width + 10 && name.rfind("frame-", 0) == 0 &&
           name.substr(width + 6) == ".png" &&
           host::parseWholeNumber(name.substr(6, width), 1, frames, number) &&
           number % options.pngEvery == 0;
}

// Every output, checked before the first frame: each must be a file that can be written (and
// every picture --png-every will write too), and none may be an input or another output.
bool checkOutputs(const headless::RunnerOptions &options, std::uint64_t frames,
                  std::string &error) {
    // Each file with what it is to the run: an output by its flag, an input by its part.
    using Named = host::InputFile;
    const Named outputs[] = {{"--png", options.png},
                             {"--gif", options.gif},
                             {"--save-state", options.saveState},
                             {"--replay-link-out", options.replayLinkOut}};
    const std::vector<Named> inputs = {{"the key script", options.keys},
                                       {"the state loaded", options.loadState}};
    for (const Named &output : outputs) {
        if (output.path.empty()) {
            continue;
        }
        if (!host::checkOutputOverInputs(output.what, output.path, inputs, error)) {
            return false;
        }
        for (const Named &other : outputs) {
            if (&other < &output && !other.path.empty() &&
                host::sameFile(output.path, other.path)) {
                error = std::string(other.what) + " and " + output.what + " name the same file, " +
                        host::shownName(output.path);
                return false;
            }
        }
    }
    if (options.pngEvery == 0) {
        return true;
    }
    // A folder that is not there yet is made, as the player makes its own, in a folder that is.
    const std::string &folder = options.pngDirectory;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 && errno == ENOENT) {
        if (!host::checkFolder(host::folderOf(folder), error)) {
            error.insert(0, "--png-every: ");
            return false;
        }
        if (mkdir(folder.c_str(), 0777) != 0) {
            error = "--png-every: cannot make the folder " + host::quotedName(folder) + ": " +
                    std::strerror(errno);
            return false;
        }
        folderMade = folder;
    }
    if (!host::checkFolder(folder, error) ||
        !host::checkOutput(folder + "/" + pictureName(frames, numberWidth(frames)), error)) {
        error.insert(0, "--png-every: ");
        return false;
    }
    // A picture of the run in place of an input or another output: named in the folder, or a
    // file there that a path leads to.
    std::vector<Named> named(std::begin(outputs), std::end(outputs));
    named.insert(named.end(), inputs.begin(), inputs.end());
    const auto clash = [&](const Named &file, const std::string &picture) {
        error = "--png-every: " + host::shownName(picture) + " would overwrite " +
                (file.what[0] == '-' ? std::string("the file of ") + file.what : file.what) + ", " +
                host::shownName(file.path);
        return false;
    };
    for (const Named &file : named) {
        if (!file.path.empty() && pictureOfRun(host::nameOf(file.path), options, frames) &&
            host::sameFile(host::folderOf(file.path), folder)) {
            return clash(file, folder + "/" + host::nameOf(file.path));
        }
    }
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr) {
        error = "--png-every: cannot read the folder " + host::quotedName(folder);
        return false;
    }
    bool ok = true;
    for (const dirent *entry = readdir(listing); ok && entry != nullptr; entry = readdir(listing)) {
        if (!pictureOfRun(entry->d_name, options, frames)) {
            continue;
        }
        const std::string picture = folder + "/" + entry->d_name;
        if (!host::checkOutput(picture, error)) {
            error.insert(0, "--png-every: ");
            ok = false;
        }
        for (const Named &file : named) {
            if (ok && !file.path.empty() && host::sameFile(picture, file.path)) {
                ok = clash(file, picture);
            }
        }
    }
    closedir(listing);
    return ok;
}

// On a terminal, a line that says how far a long run has got; nothing anywhere else.
class Progress {
  public:
    explicit Progress(std::uint64_t frames)
        : frames_(frames), shown_(isatty(STDERR_FILENO) == 1),
          began_(std::chrono::steady_clock::now()), last_(began_) {}
    ~Progress() {
        if (printed_) {
            std::fputs("\r\x1b[K", stderr);
        }
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(std::uint64_t done) {
        if (!shown_ || done % 4096 != 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(500)) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - began_).count();
        const double rate = static_cast<double>(done) / seconds;
        const auto left =
            static_cast<unsigned long long>(static_cast<double>(frames_ - done) / rate);
        std::fprintf(stderr, "\r%llu of %llu frames, %.0f frames a second, %llu:%02llu left\x1b[K",
                     static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(frames_), rate, left / 60, left % 60);
        printed_ = true;
    }

  private:
    std::uint64_t frames_;
    bool shown_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point began_;
    std::chrono::steady_clock::time_point last_;
};

const char *screenName(session::Screen screen) {
    switch (screen) {
    case session::Screen::Start:
        return "start screen";
    case session::Screen::Playing:
        return "playing";
    case session::Screen::Win:
        return "win screen";
    case session::Screen::Lose:
        return "lose screen";
    }
    return "unknown";
}

// A key script on standard input, to the most a file may hold.
bool readStandardInput(host::KeyScript &script, std::string &error) {
    constexpr std::size_t MOST = 64 * 1024 * 1024;
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::string("standard input: cannot read: ") + std::strerror(errno);
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > MOST) {
            error = "standard input: the key script is larger than 64 MB";
            return false;
        }
    }
    return host::parseKeyScript(text, "standard input", script, error);
}

// --verify: the keys from power-on until the first end screen, or until they run out (or
// --frames does), and then one line: how it ended, on which frame (the frame the end screen is
// first shown on, counting from 1), the seed the game began with, the lives left and the small
// fish eaten (each one a life gained in play).
int verify(const host::KeyScript &script, std::uint64_t frames) {
    play.powerOn(false);
    host::KeyCursor keys(script);
    std::uint64_t frame = 0;
    // The play: SHA-256 of the world after each frame, but for the keys it read.
    host::Sha256 digest;
    const auto ended = [] {
        return play.screen() == session::Screen::Win || play.screen() == session::Screen::Lose;
    };
    while (frame < frames && !ended()) {
        play.playFrame(keys.next());
        ++frame;
        const std::vector<s32> numbers = play.worldNumbers();
        digest.add(numbers.data(), numbers.size() * sizeof(s32));
    }
    const session::Summary game = play.summary();
    host::Verification said;
    said.end = game.screen == session::Screen::Win    ? "win"
               : game.screen == session::Screen::Lose ? "lose"
                                                      : "none";
    said.frames = frame;
    said.state = screenName(game.screen);
    said.seed = game.seed;
    said.lives = game.lives;
    said.eaten = game.eaten;
    said.play = digest.hex();
    std::printf("%s\n", host::verificationLine(said).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    host::failWritesPastTheSizeLimit();
    // Nothing the runner plays is rewound.
    play.keepForRewind(false);
    headless::RunnerOptions options;
    std::string error;
    if (!headless::parseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                      error)) {
        return fail(error);
    }
    if (options.help) {
        std::fputs(options.printed.c_str(), stdout);
        return 0;
    }
    host::KeyScript script;
    if (options.keys == "-"
            ? !readStandardInput(script, error)
            : !options.keys.empty() && !host::readKeyScript(options.keys, script, error)) {
        return fail(error);
    }
    if (!options.replayLink.empty() &&
        !host::decodeReplayLink(options.replayLink, BUBBLEFISH_VERSION, script, error)) {
        return fail(error);
    }
    const std::uint64_t frames = options.frames.value_or(script.frames());
    if (frames == 0) {
        return fail((options.keys.empty() ? std::string("the replay link")
                                          : host::shownName(options.keys)) +
                    ": the script holds no frames");
    }
    if (options.verify) {
        return verify(script, frames);
    }
    if (!checkOutputs(options, frames, error)) {
        return fail(error);
    }

    host::GifWriter gif;
    if (!options.gif.empty() && !gif.open(options.gif, error)) {
        return fail(error);
    }
    if (options.seed) {
        if (!play.beginSeededGame(*options.seed, error)) {
            return fail(error);
        }
    } else {
        play.powerOn(false);
        if (!options.loadState.empty() && !host::loadStateFile(options.loadState, error)) {
            return fail(error);
        }
    }
    host::KeyCursor keys(script);
    Progress progress(frames);
    const std::size_t width = numberWidth(frames);
    std::vector<Picture> pictures;
    host::KeyScript played; // the keys of every frame run, for --replay-link-out
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const u16 held = keys.next();
        if (!options.replayLinkOut.empty()) {
            played.append(held);
        }
        play.playFrame(held);
        const std::uint64_t number = frame + 1;
        progress.update(number);
        if (options.pngEvery != 0 && number % options.pngEvery == 0) {
            Picture picture{options.pngDirectory + "/" + pictureName(number, width), ""};
            if (!encoded(picture.path, picture.bytes, error)) {
                return fail(error);
            }
            pictures.push_back(std::move(picture));
        }
        if (!options.gif.empty() && !gif.addPlayedFrame(play.picture(), frame, error)) {
            return fail(error);
        }
    }
    std::string png;
    if (!options.png.empty() && !encoded(options.png, png, error)) {
        return fail(error);
    }
    {
        const host::SignalsHeld held;
        Outputs outputs(roomForWaitingFiles());
        if ((!options.gif.empty() && !gif.finish(error)) ||
            (!options.png.empty() && !outputs.stage(options.png, png, error)) ||
            (!options.saveState.empty() &&
             !outputs.stage(options.saveState, play.savedState(), error)) ||
            (!options.replayLinkOut.empty() &&
             !outputs.stage(options.replayLinkOut,
                            host::replayFragment(played, BUBBLEFISH_VERSION) + "\n", error))) {
            return fail(error);
        }
        for (const Picture &picture : pictures) {
            if (!outputs.stage(picture.path, picture.bytes, error)) {
                return fail(error);
            }
        }
        if ((!options.gif.empty() && !gif.commit(error)) || !outputs.commit(error)) {
            return fail(error);
        }
    }
    // The start screen has no game yet: its count is no game's seed, and there are no lives.
    const session::Summary game = play.summary();
    if (game.screen == session::Screen::Start) {
        std::printf("%llu frames; %s\n", static_cast<unsigned long long>(frames),
                    screenName(game.screen));
    } else {
        std::printf("%llu frames; %s, seed %u, lives %d\n", static_cast<unsigned long long>(frames),
                    screenName(game.screen), game.seed, game.lives);
    }
    return 0;
}
