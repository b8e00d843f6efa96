// Animated GIFs of play, through giflib: the runner's --gif and the desktop player's F9.
#pragma once

#include "host/files/files.h"
#include "platform/hardware.h"

#include <cstdint>
#include <string>

struct GifFileType;

namespace host {

class GifWriter {
  public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    // Starts the animation in a temporary file beside `path`; it loops for ever.
    bool open(const std::string &path, std::string &error);
    // One 240 x 160 picture shown for `centiseconds`. Each picture has its own palette, so any
    // picture of at most 256 colours goes in exactly.
    bool addFrame(const u16 *pixels, int centiseconds, std::string &error);
    // Frame `frame` of play, counting from 0 at the animation's start: every second one goes
    // in, shown for 3 or 4 hundredths of a second, so that the animation keeps the console's
    // 59.73 frames a second on average.
    bool addPlayedFrame(const u16 *pixels, std::uint64_t frame, std::string &error);
    // Finishes the file and moves it into place: finish, then commit, for a program that puts
    // several outputs in place together once all of them are written.
    bool close(std::string &error);
    bool finish(std::string &error);
    bool commit(std::string &error);
    // Gives up: the temporary file is removed and nothing appears at `path`.
    void abandon();

    int frames() const { return frames_; }

  private:
    // giflib's output: the bytes go to the part file; 0 once a write has failed.
    static int put(GifFileType *gif, const unsigned char *bytes, int size);
    // What went wrong: the part file's own words for a failed write, else giflib's.
    std::string failure(int code) const;

    GifFileType *gif_ = nullptr;
    std::string writeError_;
    PartFile file_;
    std::string path_;
    int frames_ = 0;
};

} // namespace host
