// The desktop player's window: opened only on a real display, the picture at the largest whole
// scale that fits above the notice bar, full screen where the window manager grants it.
#pragma once

#include "host/shown_picture.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace desktop {

class Window {
  public:
    Window() = default;
    // Closes the window and SDL with it.
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Opens a window for the picture at `scale` (brought down to fit the screen, and said so on
    // stderr); false, with a one-line reason, when there is no display to open one on.
    bool open(int &scale, std::string &error);

    void toggleFullScreen();
    // Full screen is the window manager's to grant: half a second after it was asked for, a
    // window that did not grow is put back as it was. True when that happened just now.
    bool fullScreenRefused();

    void setTitle(const char *title) { SDL_SetWindowTitle(window_, title); }
    // Draws the picture and the notice bar, unless neither has changed since the last time;
    // paused, the picture is dimmed.
    // `stores`: the console's count of pixel stores with `frame` (host::ShownPicture).
    void present(const u16 *frame, std::uint64_t stores, const std::string &notice, bool error,
                 bool dimmed);
    // Draw again next time, whatever it shows.
    void invalidate() { stale_ = true; }
    // The console's picture was put back (a load, a rewind): look at it again.
    void pictureRestored() { shown_.restored(); }

  private:
    // Where the picture and the notice bar go in a window of this many pixels.
    struct Layout {
        int scale;
        int textScale;
        SDL_Rect picture;
        SDL_Rect bar;
    };
    static Layout layoutFor(int width, int height);

    bool openRenderer();
    bool rendererIsSoftware() const;
    void presentWithRenderer(const host::RowSpan &rows, const std::string &notice, bool error,
                             bool dimmed);
    bool presentInSoftware(const host::RowSpan &rows, const std::string &notice, bool error,
                           bool dimmed, bool whole);
    void drawNotice(const std::string &text, bool error, const SDL_Rect &bar, int textScale);
    void scaleRow(SDL_Surface *surface, const Layout &layout, int row, bool dimmed);

    bool initialized_ = false; // SDL, by open()
    SDL_Window *window_ = nullptr;
    // Through a renderer where the machine has a real GPU; otherwise (nullptr) the picture is
    // scaled here into the window's surface, the rows a frame changed and no more.
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    std::vector<Uint32> scaledRow_; // one scaled row, for a surface not laid out as 0xXXRRGGBB
    SDL_Surface *drawnSurface_ = nullptr; // the surface last drawn whole, and its size
    int drawnWidth_ = 0;
    int drawnHeight_ = 0;
    std::vector<Uint32> pixels_; // the picture in the window's format, as the PNGs have it
    host::ShownPicture shown_;   // what the window holds, so a still picture is not drawn again
    std::string presentedNotice_;
    bool presentedDimmed_ = false;
    bool stale_ = true;
    int windowedWidth_ = 0;
    int windowedHeight_ = 0;
    Uint32 fullScreenAt_ = 0;
};

// Display frames at the console's rate: each has its own moment, counted from the start, so that
// rounding never adds up to drift.
class FramePacer {
  public:
    // Counts again from now (after a pause, time paused is not time owed).
    void restart();
    // Sleeps until the next display frame is due. After a long stall (the window dragged, the
    // machine asleep) the count starts again from now instead of racing to catch up.
    void waitForNext();

  private:
    Uint64 start_ = 0;
    std::uint64_t ticks_ = 0; // display frames since start_
};

} // namespace desktop
