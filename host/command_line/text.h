// Reading outside text: whole numbers, lines of small config files, and quoting what was read in
// a one-line message.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Printable characters only, and not too long.
inline std::string shownText(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 40)) {
        out += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
    }
    return text.size() > 40 ? out + "..." : out;
}

// A file's name as a message shows it: as it is, unless it holds a byte that a terminal would
// act on or that is not text (a control character, an escape, a broken UTF-8 sequence, a mark
// that turns the text's direction); then in quotes, with each such byte written as \xNN.
inline bool plainByteAt(std::string_view text, std::size_t &at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++at;
        return byte >= 0x20 && byte != 0x7F;
    }
    // A whole UTF-8 sequence of 2 to 4 bytes, and not one of the C1 controls U+0080 to U+009F.
    const std::size_t length = byte >= 0xF0 && byte < 0xF5 ? 4
                               : byte >= 0xE0              ? 3
                               : byte >= 0xC2              ? 2
                                                           : 0;
    if (length == 0 || at + length > text.size() ||
        (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)) {
        ++at;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            ++at;
            return false;
        }
    }
    // The marks that turn the direction of the text after them (U+200E, U+200F, U+202A to
    // U+202E, U+2066 to U+2069, U+061C): a name would turn the rest of its message round.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = length == 3 ? static_cast<unsigned char>(text[at + 2]) : 0;
    const bool turns = (byte == 0xD8 && second == 0x9C) ||
                       (byte == 0xE2 && second == 0x80 &&
                        (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
                       (byte == 0xE2 && second == 0x81 && third >= 0xA6 && third <= 0xA9);
    if (turns) {
        ++at;
        return false;
    }
    at += length;
    return true;
}

inline std::string quotedName(std::string_view name) {
    std::string out = "'";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        if (plainByteAt(name, at)) {
            out.append(name.substr(from, at - from));
        } else {
            constexpr char HEX[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(name[from]);
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out + "'";
}

inline std::string shownName(std::string_view name) {
    for (std::size_t at = 0; at < name.size();) {
        if (!plainByteAt(name, at)) {
            return quotedName(name);
        }
    }
    return std::string(name);
}

// An error without the name of its file in front ("NAME: " as shownName writes it), for words
// that have no room for a whole path.
inline std::string withoutName(const std::string &error, std::string_view name) {
    const std::string named = shownName(name) + ": ";
    return error.rfind(named, 0) == 0 ? error.substr(named.size()) : error;
}

inline std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.remove_suffix(1);
    }
    return text;
}

// The text with its first letter a capital, as a line or a label begins ("eat" is "Eat").
inline std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

// Numbers as people read them: "1,234"; "64 KB", "1 MB" for a size of whole kibibytes or
// mebibytes; "3rd".
inline std::string grouped(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

inline std::string sizeInWords(std::size_t bytes) {
    constexpr std::size_t MEBIBYTE = 1024 * 1024;
    return bytes % MEBIBYTE == 0 ? std::to_string(bytes / MEBIBYTE) + " MB"
                                 : std::to_string(bytes / 1024) + " KB";
}

inline std::string ordinal(std::uint64_t number) {
    const std::uint64_t lastTwo = number % 100;
    const char *suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        suffix = number % 10 == 1 ? "st" : number % 10 == 2 ? "nd" : number % 10 == 3 ? "rd" : "th";
    }
    return std::to_string(number) + suffix;
}

// A whole number from `low` to `high`, in decimal digits only (no sign, no spaces).
inline bool parseWholeNumber(std::string_view text, std::uint64_t low, std::uint64_t high,
                             std::uint64_t &value) {
    // Leading zeros count for nothing; past them, 19 digits at most, which no uint64 overflows.
    if (text.empty()) {
        return false;
    }
    while (text.size() > 1 && text.front() == '0') {
        text.remove_prefix(1);
    }
    if (text.size() > 19) {
        return false;
    }
    std::uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (result < low || result > high) {
        return false;
    }
    value = result;
    return true;
}

// Hands `take` each line of `text` that is not empty once its '#' comment and surrounding spaces
// are gone, with "NAME:LINE: " to start any error about it. Stops at the first false. A UTF-8
// byte-order mark at the start is skipped; a NUL byte anywhere is an error of its own, named by
// line and column.
template <typename Take>
bool eachLine(std::string_view text, const std::string &name, std::string &error, Take take) {
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    const std::string shown = shownName(name);
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        const auto nul = line.find('\0');
        if (nul != std::string_view::npos) {
            error = shown + ":" + std::to_string(lineNumber) + ":" + std::to_string(nul + 1) +
                    ": a NUL byte, in a file that should be text";
            return false;
        }
        line = trim(line.substr(0, line.find('#')));
        if (!line.empty() && !take(line, shown + ":" + std::to_string(lineNumber) + ": ")) {
            return false;
        }
    }
    return true;
}

} // namespace host
