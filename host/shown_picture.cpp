/*
 * Compares an incoming frame row by row with a kept copy of the last one, takes over the rows that
 * differ, and reports the span that encloses them.
 */
#include "host/shown_picture.h"

#include <algorithm>

namespace host {

namespace {
bool rowDiffers(const u16 *frame, const Frame &shown, int row) {
    const u16 *from = frame + row * SCREEN_WIDTH;
    return !std::equal(from, from + SCREEN_WIDTH, shown.begin() + row * SCREEN_WIDTH);
}
} // namespace

RowSpan ShownPicture::update(const u16 *frame, std::uint64_t stores) {
    const bool look = compare_ || stores != stores_;
    stores_ = stores;
    compare_ = false;
    int first = SCREEN_HEIGHT;
    int last = -1;
    for (int row = 0; row < SCREEN_HEIGHT; ++row) {
        const auto index = static_cast<std::size_t>(row);
        // With nothing shown yet every row counts as changed, which fills shown_ whole before
        // known_ turns true.
        changed_[index] = look && (!known_ || rowDiffers(frame, shown_, row));
        if (changed_[index]) {
            std::copy_n(frame + row * SCREEN_WIDTH, SCREEN_WIDTH,
                        shown_.begin() + row * SCREEN_WIDTH);
            first = std::min(first, row);
            last = row;
        }
    }
    known_ = known_ || look;
    // Rows 3 and 7 alone give {3, 5}.
    return last < 0 ? RowSpan{0, 0} : RowSpan{first, last - first + 1};
}

} // namespace host
