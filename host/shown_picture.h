// What the desktop player's window and the page show of the console's screen, and which rows of
// it the next frame changes. A frame that stored no pixel changed nothing, and is not even looked
// at; otherwise its rows are compared with the ones shown, so that only the rows that differ are
// turned into the face's own colours and sent to be drawn. A still screen, or a paused game,
// costs nothing once it is shown.
#pragma once

#include "host/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// Rows first to first + count - 1 of the screen; count 0 when nothing changed.
struct RowSpan {
    int first;
    int count;
};

class ShownPicture {
  public:
    // The console's picture was put back without a pixel store (a load, a rewind, power-on):
    // the next frame is compared whatever its stores say.
    void restored() { compare_ = true; }
    // Nothing is shown any more (a new window, a lost texture): the next frame is all changed.
    void forget() {
        known_ = false;
        compare_ = true;
    }
    // The rows of `frame` that differ from what is shown, taken as shown from now on. `stores` is
    // the console's count of pixel stores so far: while it stands still the picture does too.
    // Within the span, only the rows for which changed() holds differ.
    RowSpan update(const u16 *frame, std::uint64_t stores);
    bool changed(int row) const { return changed_[static_cast<std::size_t>(row)]; }
    // `convert(i)` for the index of each pixel of the rows of `rows` that changed, in order.
    template <typename Convert> void eachChangedPixel(RowSpan rows, Convert convert) const {
        for (int row = rows.first; row < rows.first + rows.count; ++row) {
            if (changed(row)) {
                for (int i = row * SCREEN_WIDTH; i < (row + 1) * SCREEN_WIDTH; ++i) {
                    convert(static_cast<std::size_t>(i));
                }
            }
        }
    }

  private:
    Frame shown_{};
    std::array<bool, SCREEN_HEIGHT> changed_{}; // by the last update
    std::uint64_t stores_ = 0;                  // the count when the picture was last looked at
    bool known_ = false;                        // shown_ is what is shown
    bool compare_ = true;                       // look at the next frame whatever the count says
};

} // namespace host
