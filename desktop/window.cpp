// The desktop player's window and its frame clock.
#include "desktop/window.h"

#include "desktop/notices.h"
#include "host/colour.h"
#include "host/command_line/text.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace desktop {

Window::~Window() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (initialized_) {
        SDL_Quit();
    }
}

// SDL falls back to drawing off screen when no display can be opened: a game nobody sees, that
// runs until it is killed. Only a driver the user asked for by SDL_VIDEODRIVER may be one of those.
bool Window::open(int &scale, std::string &error) {
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr && value[0] != '\0' ? value : nullptr;
    };
    const bool driverAsked = set("SDL_VIDEODRIVER") != nullptr;
    const char *x11 = set("DISPLAY");
    const char *wayland = set("WAYLAND_DISPLAY");
    if (!driverAsked && x11 == nullptr && wayland == nullptr) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (SDL_VIDEODRIVER picks a "
                "video driver)";
        return false;
    }
    const std::string cannotOpen =
        driverAsked ? "no display: "
                    : "no display: cannot open " + host::shownName(x11 != nullptr ? x11 : wayland) +
                          " (SDL_VIDEODRIVER picks a video driver): ";
    if (!driverAsked) {
        // Only the kinds of display that are there are tried, so that a missing one says nothing.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 != nullptr && wayland != nullptr ? "x11,wayland"
                                          : x11 != nullptr                     ? "x11"
                                                                               : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = cannotOpen + SDL_GetError();
        return false;
    }
    initialized_ = true;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driverAsked && driver != nullptr &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = cannotOpen + "only " + driver + " drawing is left";
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A window larger than the screen would open mostly off it: the scale comes down to fit.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        int fits = std::max(1, std::min(usable.w / SCREEN_WIDTH, usable.h / SCREEN_HEIGHT));
        while (fits > 1 && SCREEN_HEIGHT * fits + noticeBarHeight(textScaleFor(fits)) > usable.h) {
            --fits;
        }
        if (scale > fits) {
            std::fprintf(stderr,
                         "bubblefish: --scale %d does not fit the screen (%d x %d); using %d\n",
                         scale, usable.w, usable.h, fits);
            scale = fits;
        }
    }
    window_ = SDL_CreateWindow(
        "Bubble Fish", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
        SCREEN_HEIGHT * scale + noticeBarHeight(textScaleFor(scale)), SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr || !openRenderer()) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    // Never smaller than the picture at scale 1 and its bar, so nothing is ever cropped.
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT + noticeBarHeight(1));
    pixels_.resize(SCREEN_PIXELS);
    return true;
}

// A renderer whose OpenGL is Mesa's rasteriser on the CPU (a virtual machine, a remote desktop,
// a machine with no GPU driver) spends a fifth of a core redrawing the whole window each frame,
// where scaling the rows that changed into the window's own pixels costs a few percent.
// SDL_FRAMEBUFFER_ACCELERATION chooses for the user: "0" always draws in software, any other
// value always through a renderer.
bool Window::openRenderer() {
    const char *asked = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    const bool askedSoftware =
        asked != nullptr && (std::strcmp(asked, "0") == 0 || SDL_strcasecmp(asked, "false") == 0 ||
                             SDL_strcasecmp(asked, "software") == 0);
    if (!askedSoftware) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ != nullptr && asked == nullptr && rendererIsSoftware()) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        } else if (renderer_ == nullptr) {
            return false;
        }
    }
    if (renderer_ == nullptr) {
        // The window's surface as the display's own pixels: SDL would otherwise make it a
        // texture of a renderer again. A display that has no such surface (Wayland's, in SDL 2)
        // is drawn through a renderer after all.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window_) != nullptr) {
            return true;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr) {
            return false;
        }
    }
    // 8 bits a channel, widened from the console's 5 exactly as the PNGs are, so the window
    // shows the PNGs' colours (a 15-bit texture would leave the widening to the renderer).
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return texture_ != nullptr;
}

bool Window::rendererIsSoftware() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) {
        return false;
    }
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        return true;
    }
    if (std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    using GetString = const unsigned char *(*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned glRenderer = 0x1F01; // GL_RENDERER
    const char *name =
        getString != nullptr ? reinterpret_cast<const char *>(getString(glRenderer)) : nullptr;
    if (name == nullptr) {
        return false;
    }
    for (const char *rasteriser : {"llvmpipe", "softpipe", "swrast", "Software"}) {
        if (std::strstr(name, rasteriser) != nullptr) {
            return true;
        }
    }
    return false;
}

void Window::toggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!full) {
        SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        fullScreenAt_ = SDL_GetTicks();
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    stale_ = true;
}

// On X11 with no window manager, the renderer is given the screen but the window keeps its size,
// and the picture would be drawn for a screen nobody sees.
bool Window::fullScreenRefused() {
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ||
        SDL_GetTicks() - fullScreenAt_ < 500) {
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    XWindowAttributes attributes{};
    int width = 0;
    int height = 0;
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else {
        SDL_GetWindowSize(window_, &width, &height);
    }
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0 ||
        (attributes.width >= width && attributes.height >= height)) {
        return false;
    }
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
    stale_ = true;
    return true;
}

Window::Layout Window::layoutFor(int width, int height) {
    const int guess = std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
    const int textScale = textScaleFor(guess);
    const int barHeight = noticeBarHeight(textScale);
    const int scale =
        std::max(1, std::min(width / SCREEN_WIDTH, (height - barHeight) / SCREEN_HEIGHT));
    const SDL_Rect picture{(width - SCREEN_WIDTH * scale) / 2,
                           std::max(0, (height - barHeight - SCREEN_HEIGHT * scale) / 2),
                           SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
    return {scale, textScale, picture, {0, height - barHeight, width, barHeight}};
}

// The picture at the largest whole scale that fits above the notice bar, in the middle; dimmed
// over the scaled picture, never in the game's frame buffer.
void Window::present(const u16 *frame, std::uint64_t stores, const std::string &notice, bool error,
                     bool dimmed) {
    // Only the rows that changed are converted and sent; a still picture with the same notice,
    // as the start and end screens hold for as long as they show, is not drawn again at all.
    const host::RowSpan rows = shown_.update(frame, stores);
    if (rows.count == 0 && !stale_ && notice == presentedNotice_ && dimmed == presentedDimmed_) {
        return;
    }
    shown_.eachChangedPixel(rows, [&](std::size_t i) {
        unsigned char rgb[3];
        host::toRgb(frame[i], rgb);
        pixels_[i] = 0xFF000000u | Uint32{rgb[0]} << 16 | Uint32{rgb[1]} << 8 | Uint32{rgb[2]};
    });
    if (renderer_ != nullptr) {
        presentWithRenderer(rows, notice, error, dimmed);
        stale_ = false;
    } else {
        // With no surface just now (the window is being resized), all of it again next time.
        stale_ =
            !presentInSoftware(rows, notice, error, dimmed, stale_ || dimmed != presentedDimmed_);
    }
    presentedNotice_ = notice;
    presentedDimmed_ = dimmed;
}

void Window::presentWithRenderer(const host::RowSpan &rows, const std::string &notice, bool error,
                                 bool dimmed) {
    if (rows.count != 0) {
        const SDL_Rect band{0, rows.first, SCREEN_WIDTH, rows.count};
        SDL_UpdateTexture(texture_, &band,
                          &pixels_[static_cast<std::size_t>(rows.first * SCREEN_WIDTH)],
                          SCREEN_WIDTH * 4);
    }
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Layout layout = layoutFor(width, height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &layout.picture);
    if (dimmed) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 128);
        SDL_RenderFillRect(renderer_, &layout.picture);
    }
    drawNotice(notice, error, layout.bar, layout.textScale);
    SDL_RenderPresent(renderer_);
}

void Window::drawNotice(const std::string &text, bool error, const SDL_Rect &bar, int textScale) {
    if (text.empty()) {
        return;
    }
    const std::vector<Uint32> pixels = noticeBar(text, error, bar.w, textScale);
    SDL_Texture *label = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, bar.w, bar.h);
    if (label == nullptr) {
        return;
    }
    SDL_UpdateTexture(label, nullptr, pixels.data(), bar.w * 4);
    SDL_RenderCopy(renderer_, label, nullptr, &bar);
    SDL_DestroyTexture(label);
}

// One row of the picture, `scale` times as wide and as tall, into the surface; dimmed, each
// channel at half.
void Window::scaleRow(SDL_Surface *surface, const Layout &layout, int row, bool dimmed) {
    const auto pitch = static_cast<std::size_t>(surface->pitch);
    auto *const top = static_cast<Uint8 *>(surface->pixels) +
                      static_cast<std::size_t>(layout.picture.y + row * layout.scale) * pitch +
                      static_cast<std::size_t>(layout.picture.x * surface->format->BytesPerPixel);
    // The display's usual layout, 0xXXRRGGBB in 32 bits, is written as it stands; any other is
    // converted from one such row.
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    scaledRow_.resize(static_cast<std::size_t>(layout.picture.w));
    Uint32 *out = direct ? reinterpret_cast<Uint32 *>(top) : scaledRow_.data();
    const Uint32 *in = &pixels_[static_cast<std::size_t>(row * SCREEN_WIDTH)];
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
        const Uint32 pixel = dimmed ? 0xFF000000u | ((in[x] >> 1) & 0x7F7F7Fu) : in[x];
        for (int copy = 0; copy < layout.scale; ++copy) {
            *out++ = pixel;
        }
    }
    if (!direct) {
        SDL_ConvertPixels(layout.picture.w, 1, SDL_PIXELFORMAT_ARGB8888, scaledRow_.data(),
                          layout.picture.w * 4, format, top, surface->pitch);
    }
    const auto bytes = static_cast<std::size_t>(layout.picture.w * surface->format->BytesPerPixel);
    for (int copy = 1; copy < layout.scale; ++copy) {
        std::memcpy(top + static_cast<std::size_t>(copy) * pitch, top, bytes);
    }
}

// The rows that changed, scaled into the window's surface, and the bar if its notice changed;
// only those parts of the window are sent to the display. `whole`: all of it.
bool Window::presentInSoftware(const host::RowSpan &rows, const std::string &notice, bool error,
                               bool dimmed, bool whole) {
    SDL_Surface *surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->w < SCREEN_WIDTH ||
        surface->h < SCREEN_HEIGHT + noticeBarHeight(1)) {
        return false;
    }
    // A new surface (the window resized, full screen) holds nothing yet.
    whole = whole || surface != drawnSurface_ || surface->w != drawnWidth_ ||
            surface->h != drawnHeight_;
    const Layout layout = layoutFor(surface->w, surface->h);
    const bool barChanged = whole || notice != presentedNotice_;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    const int first = whole ? 0 : rows.first;
    const int count = whole ? SCREEN_HEIGHT : rows.count;
    for (int row = first; row < first + count; ++row) {
        if (whole || shown_.changed(row)) {
            scaleRow(surface, layout, row, dimmed);
        }
    }
    if (barChanged) {
        // The whole bar, black where there is no text (all of it, for no notice).
        auto *const bar =
            static_cast<Uint8 *>(surface->pixels) +
            static_cast<std::size_t>(layout.bar.y) * static_cast<std::size_t>(surface->pitch);
        const std::vector<Uint32> pixels = noticeBar(notice, error, layout.bar.w, layout.textScale);
        SDL_ConvertPixels(layout.bar.w, layout.bar.h, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                          layout.bar.w * 4, surface->format->format, bar, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    drawnSurface_ = surface;
    drawnWidth_ = surface->w;
    drawnHeight_ = surface->h;
    if (whole) {
        return SDL_UpdateWindowSurface(window_) == 0;
    }
    SDL_Rect changed[2];
    int parts = 0;
    if (count != 0) {
        changed[parts++] = {layout.picture.x, layout.picture.y + first * layout.scale,
                            layout.picture.w, count * layout.scale};
    }
    if (barChanged) {
        changed[parts++] = layout.bar;
    }
    return parts == 0 || SDL_UpdateWindowSurfaceRects(window_, changed, parts) == 0;
}

void FramePacer::restart() {
    start_ = SDL_GetPerformanceCounter();
    ticks_ = 0;
}

void FramePacer::waitForNext() {
    ++ticks_;
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    const double period = frequency * CYCLES_PER_FRAME / CPU_CLOCK_HZ;
    const auto target = start_ + static_cast<Uint64>(period * static_cast<double>(ticks_));
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now > target + static_cast<Uint64>(4 * period)) {
        start_ = now - static_cast<Uint64>(period * static_cast<double>(ticks_));
        return;
    }
    if (now < target) {
        SDL_Delay(static_cast<Uint32>(static_cast<double>(target - now) * 1000.0 / frequency));
    }
}

} // namespace desktop
