// Players' names, on ICU's normaliser, grapheme breaks, character properties and its spoof
// checker (UTS #39).
#include "board/names.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace board {
namespace {

constexpr std::int32_t MOST_CHARACTERS = 24;
constexpr UChar32 ZWNJ = 0x200C;
constexpr UChar32 ZWJ = 0x200D;

void check(UErrorCode status, const char *what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU: ") + what + ": " + u_errorName(status));
    }
}

// ICU's parts, made once: they are safe to share between threads once made (the spoof checker
// and the normalisers are read only; a break iterator is cloned for each name).
struct Icu {
    const icu::Normalizer2 *nfkc = nullptr;
    const icu::Normalizer2 *folded = nullptr;
    USpoofChecker *spoof = nullptr;
    const icu::UnicodeSet *recommended = nullptr;
    std::unique_ptr<icu::BreakIterator> characters;

    Icu() {
        UErrorCode status = U_ZERO_ERROR;
        nfkc = icu::Normalizer2::getNFKCInstance(status);
        check(status, "NFKC");
        folded = icu::Normalizer2::getNFKCCasefoldInstance(status);
        check(status, "NFKC_Casefold");
        spoof = uspoof_open(&status);
        check(status, "the spoof checker");
        uspoof_setChecks(spoof, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS,
                         &status);
        uspoof_setRestrictionLevel(spoof, USPOOF_MODERATELY_RESTRICTIVE);
        check(status, "the spoof checker's checks");
        recommended = icu::UnicodeSet::fromUSet(uspoof_getRecommendedSet(&status));
        check(status, "the identifier characters");
        characters.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "grapheme breaks");
    }
    ~Icu() { uspoof_close(spoof); }
    Icu(const Icu &) = delete;
    Icu &operator=(const Icu &) = delete;
};

const Icu &icuParts() {
    static const Icu parts;
    return parts;
}

std::string utf8(const icu::UnicodeString &text) {
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

std::string codePoint(UChar32 c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

bool emoji(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_COMPONENT);
}

// The code point before `at` (and its index), or -1 at the start.
UChar32 before(const icu::UnicodeString &text, std::int32_t &at) {
    if (at <= 0) {
        return -1;
    }
    at = text.moveIndex32(at, -1);
    return text.char32At(at);
}

// Whether the joiner at `at` joins, where UAX #31 lets it (A1, A2, B), or inside an emoji
// sequence (👩‍🚀).
bool joins(const icu::UnicodeString &text, std::int32_t at) {
    const UChar32 joiner = text.char32At(at);
    std::int32_t back = at;
    const UChar32 previous = before(text, back);
    // After a virama: a conjunct's half form (ZWJ) or its explicit one (ZWNJ).
    if (previous >= 0 && u_getCombiningClass(previous) == 9) {
        return true;
    }
    const std::int32_t after = text.moveIndex32(at, 1);
    if (joiner == ZWJ) {
        // Between two pictographs, past the previous one's modifiers and presentation selector.
        std::int32_t walk = back;
        UChar32 base = previous;
        while (base >= 0 && !u_hasBinaryProperty(base, UCHAR_EXTENDED_PICTOGRAPHIC) &&
               u_hasBinaryProperty(base, UCHAR_EMOJI_COMPONENT)) {
            base = before(text, walk);
        }
        return base >= 0 && u_hasBinaryProperty(base, UCHAR_EXTENDED_PICTOGRAPHIC) &&
               after < text.length() &&
               u_hasBinaryProperty(text.char32At(after), UCHAR_EXTENDED_PICTOGRAPHIC);
    }
    // A ZWNJ that keeps two joining letters apart (Persian می‌خواهم): a left-joining
    // letter before it, a right-joining one after it, transparent marks between either.
    const auto joining = [](UChar32 c) {
        return static_cast<UJoiningType>(u_getIntPropertyValue(c, UCHAR_JOINING_TYPE));
    };
    std::int32_t walk = back;
    UChar32 left = previous;
    while (left >= 0 && joining(left) == U_JT_TRANSPARENT) {
        left = before(text, walk);
    }
    std::int32_t ahead = after;
    while (ahead < text.length() && joining(text.char32At(ahead)) == U_JT_TRANSPARENT) {
        ahead = text.moveIndex32(ahead, 1);
    }
    if (left < 0 || ahead >= text.length()) {
        return false;
    }
    const UJoiningType l = joining(left);
    const UJoiningType r = joining(text.char32At(ahead));
    return (l == U_JT_LEFT_JOINING || l == U_JT_DUAL_JOINING) &&
           (r == U_JT_RIGHT_JOINING || r == U_JT_DUAL_JOINING);
}

// Why a character cannot be in a name, or nothing.
std::string refusedCharacter(const Icu &icu, const icu::UnicodeString &text, std::int32_t at) {
    const UChar32 c = text.char32At(at);
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return "the name holds a control or unprintable character (" + codePoint(c) + ")";
    case U_SPACE_SEPARATOR:
        return "";
    default:
        break;
    }
    if (c == ZWJ || c == ZWNJ) {
        return joins(text, at)
                   ? ""
                   : "the name holds a joiner (" + codePoint(c) + ") where nothing is joined";
    }
    // Letters, marks and digits of identifiers (UTS #39's recommended and inclusion sets),
    // emoji, and the printable ASCII marks (Dr. Fish!).
    if (icu.recommended->contains(c) || emoji(c) || (c > 0x20 && c < 0x7F)) {
        return "";
    }
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
        u_charType(c) == U_FORMAT_CHAR) {
        return "the name holds a character that shows as nothing (" + codePoint(c) + ")";
    }
    return "the name holds " + codePoint(c) +
           ", which names do not take (it is not a letter, "
           "digit or mark of a script's words, nor an emoji)";
}

} // namespace

bool normaliseName(std::string_view given, Name &name, std::string &error) {
    if (given.size() > 4 * 64) {
        error = "the name is longer than 24 characters";
        return false;
    }
    if (given.find('\0') != std::string_view::npos) {
        error = "the name holds a control character (U+0000)";
        return false;
    }
    const Icu &icu = icuParts();
    // Ill-formed UTF-8 becomes U+FFFD on the way in: a name that was not UTF-8 is one whose text
    // comes back other than it went.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(given.data(), static_cast<std::int32_t>(given.size())));
    if (utf8(text) != given) {
        error = "the name is not UTF-8 text";
        return false;
    }
    // Spaces at the ends dropped and each run of them inside made one, in the name as given
    // (whose characters a reader counts) and in its NFKC form (which the board shows).
    const auto spaced = [](const icu::UnicodeString &from) {
        icu::UnicodeString out;
        bool waiting = false;
        for (std::int32_t at = 0; at < from.length(); at = from.moveIndex32(at, 1)) {
            const UChar32 c = from.char32At(at);
            if (u_charType(c) == U_SPACE_SEPARATOR) {
                waiting = out.length() > 0;
                continue;
            }
            if (waiting) {
                out.append(static_cast<UChar>(' '));
                waiting = false;
            }
            out.append(c);
        }
        return out;
    };
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString shown = spaced(icu.nfkc->normalize(text, status));
    check(status, "NFKC");
    if (shown.isEmpty()) {
        error = "the name is empty: give 1 to 24 characters";
        return false;
    }
    for (std::int32_t at = 0; at < shown.length(); at = shown.moveIndex32(at, 1)) {
        if (std::string why = refusedCharacter(icu, shown, at); !why.empty()) {
            error = why;
            return false;
        }
    }
    // As a reader counts them: é is one however it is written, and so is 👩‍🚀.
    std::unique_ptr<icu::BreakIterator> breaks(icu.characters->clone());
    const icu::UnicodeString counted = spaced(text);
    breaks->setText(counted);
    std::int32_t characters = 0;
    for (breaks->first(); breaks->next() != icu::BreakIterator::DONE;) {
        ++characters;
    }
    if (characters > MOST_CHARACTERS) {
        error = "the name is longer than 24 characters";
        return false;
    }
    const std::int32_t found = uspoof_check2UnicodeString(icu.spoof, shown, nullptr, &status);
    check(status, "the spoof check");
    if ((found & USPOOF_RESTRICTION_LEVEL) != 0) {
        error = "the name mixes scripts that are not written together (such as Latin with "
                "Cyrillic or Greek): write it in one";
        return false;
    }
    if ((found & USPOOF_MIXED_NUMBERS) != 0) {
        error = "the name mixes the digits of two scripts";
        return false;
    }
    if ((found & USPOOF_INVISIBLE) != 0) {
        error = "the name holds a mark twice over one letter, which shows as one";
        return false;
    }
    const icu::UnicodeString key = icu.folded->normalize(shown, status);
    check(status, "NFKC_Casefold");
    // Two skeletons: of the name as shown (I and l are one) and of its case-folded form (F and
    // f, and so Ѕсоре and scope, are one).
    icu::UnicodeString looks;
    uspoof_getSkeletonUnicodeString(icu.spoof, 0, shown, looks, &status);
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(icu.spoof, 0, key, skeleton, &status);
    check(status, "the skeleton");
    name.shown = utf8(shown);
    name.key = utf8(key);
    name.skeleton = utf8(skeleton);
    name.looks = utf8(looks);
    return true;
}

} // namespace board
