// Animated GIFs through giflib.
#include "host/files/gif.h"

#include "host/colour.h"
#include "host/files/files.h"

#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace host {

// Builds an animated GIF picture by picture, with giflib encoding and a part file taking the
// bytes. open() sets up both and writes the header and the loop extension, the add methods put in
// pictures, then finish() and commit() end it, in that order. giflib's output comes back through
// put(), which keeps the first write failure in writeError_ and tries no more writes after it;
// failure() prefers those words to giflib's own.
GifWriter::~GifWriter() {
    abandon();
}

int GifWriter::put(GifFileType *gif, const GifByteType *bytes, int size) {
    auto *writer = static_cast<GifWriter *>(gif->UserData);
    if (!writer->writeError_.empty() ||
        !writer->file_.write(bytes, static_cast<std::size_t>(size), writer->writeError_)) {
        return 0;
    }
    return size;
}

std::string GifWriter::failure(int code) const {
    return writeError_.empty() ? path_ + ": cannot write: " + GifErrorString(code) : writeError_;
}

bool GifWriter::open(const std::string &path, std::string &error) {
    if (!file_.open(path, error)) {
        return false;
    }
    // giflib hands its bytes to the part file, which words a failed write as every output does
    // ("File too large", "No space left on device").
    path_ = path;
    writeError_.clear();
    int code = 0;
    // The writer itself goes in as giflib's UserData, which is how the static put() gets back to
    // this object.
    gif_ = EGifOpen(this, &GifWriter::put, &code);
    if (gif_ == nullptr) {
        error = failure(code);
        file_.discard();
        return false;
    }
    // The version goes into the header that EGifPutScreenDesc writes, so it is set first.
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, SCREEN_WIDTH, SCREEN_HEIGHT, 8, 0, nullptr) == GIF_ERROR) {
        error = failure(gif_->Error);
        abandon();
        return false;
    }
    // The application extension that makes an animation loop for ever.
    unsigned char loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        error = failure(gif_->Error);
        abandon();
        return false;
    }
    return true;
}

namespace {

// GIF delays are whole hundredths of a second.
constexpr double CENTISECONDS_PER_PICTURE = 2.0 * 100.0 * CYCLES_PER_FRAME / CPU_CLOCK_HZ;

// The difference of two rounded running totals, so that rounding errors do not add up. At about
// 3.35 hundredths a picture the totals are 0, 3, 7, 10, 13 and 17, which gives delays of 3, 4, 3,
// 3 and 4.
int delayOf(int picture) {
    return static_cast<int>(std::lround(CENTISECONDS_PER_PICTURE * (picture + 1)) -
                            std::lround(CENTISECONDS_PER_PICTURE * picture));
}

} // namespace

bool GifWriter::addPlayedFrame(const u16 *pixels, std::uint64_t frame, std::string &error) {
    // Odd frames succeed without being added. frames_ is still the index of the picture about to
    // go in, since addFrame counts it only once written.
    return frame % 2 != 0 || addFrame(pixels, delayOf(frames_), error);
}

bool GifWriter::addFrame(const u16 *pixels, int centiseconds, std::string &error) {
    std::map<u16, int> palette;
    std::vector<GifPixelType> indices(SCREEN_PIXELS);
    for (int i = 0; i < SCREEN_PIXELS; ++i) {
        auto found = palette.find(pixels[i]);
        if (found == palette.end()) {
            // A 257th colour is refused before giflib is given any of this picture; indices 0 to
            // 255 just fit a one-byte pixel.
            if (palette.size() == 256) {
                error = path_ + ": frame " + std::to_string(frames_ + 1) + " has over 256 colours";
                return false;
            }
            found = palette.emplace(pixels[i], static_cast<int>(palette.size())).first;
        }
        indices[static_cast<std::size_t>(i)] = static_cast<GifPixelType>(found->second);
    }
    // A GIF colour table holds a power of two entries, at least 2: 5 colours take a table of 8.
    int size = 2;
    while (size < static_cast<int>(palette.size())) {
        size *= 2;
    }
    ColorMapObject *map = GifMakeMapObject(size, nullptr);
    for (const auto &[color, index] : palette) {
        unsigned char rgb[3];
        toRgb(color, rgb);
        map->Colors[index] = {rgb[0], rgb[1], rgb[2]};
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = centiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
                  GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, false, map) != GIF_ERROR;
    for (int row = 0; ok && row < SCREEN_HEIGHT; ++row) {
        ok = EGifPutLine(gif_, &indices[static_cast<std::size_t>(row * SCREEN_WIDTH)],
                         SCREEN_WIDTH) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    if (!ok) {
        error = failure(gif_->Error);
        return false;
    }
    ++frames_;
    return true;
}

bool GifWriter::close(std::string &error) {
    return finish(error) && commit(error);
}

bool GifWriter::commit(std::string &error) {
    return file_.commit(error);
}

bool GifWriter::finish(std::string &error) {
    int code = 0;
    // Closing writes the end of the GIF through put(), so it can fail too. It also frees gif_,
    // which is cleared whatever the result so that abandon() does not close it again.
    const int result = EGifCloseFile(gif_, &code);
    gif_ = nullptr;
    if (result == GIF_ERROR) {
        error = failure(code);
        file_.discard();
        return false;
    }
    return true;
}

void GifWriter::abandon() {
    // Closing still writes through put(), so it comes before the part file is discarded.
    if (gif_ != nullptr) {
        int code = 0;
        EGifCloseFile(gif_, &code);
        gif_ = nullptr;
    }
    file_.discard();
}

} // namespace host
