// Players' names as the board takes them, on ICU: NFKC, at most 24 characters as a reader counts
// them (grapheme clusters), letters of scripts written together, nothing that shows as nothing,
// and joiners only where they join. Two names a reader could take for one another are one name:
// their case-folded forms are one, or either of their UTS #39 skeletons.
#pragma once

#include <string>
#include <string_view>

namespace board {

struct Name {
    std::string shown;    // NFKC, spaces at the ends taken off, each run inside made one space
    std::string key;      // the name's case-folded form
    std::string skeleton; // the skeleton of `key`: Ѕсоре is scope
    std::string looks;    // the skeleton of `shown`: BiII is Bill
};

// The name, or false with why in one line ("the name …").
bool normaliseName(std::string_view given, Name &name, std::string &error);

} // namespace board
