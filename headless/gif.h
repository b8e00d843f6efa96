// Animated GIFs of a run, through giflib.
#pragma once

#include "host/files.h"
#include "platform/hardware.h"

#include <string>

struct GifFileType;

namespace headless {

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
    // Finishes the file and moves it into place.
    bool close(std::string &error);
    // Gives up: the temporary file is removed and nothing appears at `path`.
    void abandon();

    int frames() const { return frames_; }

  private:
    GifFileType *gif_ = nullptr;
    host::PartFile file_;
    std::string path_;
    int frames_ = 0;
};

} // namespace headless
