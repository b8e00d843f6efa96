// Figures as docs/performance.md writes them, so that a benchmark's lines are its own and a run
// shows at once which of them drifted: whole numbers with a comma between the thousands, and a
// measure kept to a few significant figures.
#pragma once

#include "host/command_line/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace figures {

inline std::string withCommas(std::uint64_t number) {
    return host::grouped(number);
}

// 58,971,826 to 4 figures is 58,970,000; 3,785 to 3 is 3,790.
inline std::string rounded(double value, int significant) {
    if (!(value >= 1)) {
        return "0";
    }
    const int digits = static_cast<int>(std::floor(std::log10(value))) + 1;
    const double unit = std::pow(10.0, std::max(0, digits - significant));
    return withCommas(static_cast<std::uint64_t>(std::llround(value / unit)) *
                      static_cast<std::uint64_t>(unit));
}

// A row of a table in docs/performance.md: "| a | b |".
inline std::string row(std::initializer_list<std::string> cells) {
    std::string line = "|";
    for (const std::string &cell : cells) {
        line += " " + cell + " |";
    }
    return line + "\n";
}

} // namespace figures
