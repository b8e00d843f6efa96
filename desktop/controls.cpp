// The desktop player's controls and command line.
#include "desktop/controls.h"

#include "host/files.h"
#include "host/text.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace desktop {

// The names are joined with ", " and nothing stands before the first. wrappedList splits at
// exactly that separator, so the two have to change together; error messages use the same string
// unbroken.
std::string consoleKeyList() {
    std::string list;
    for (const ConsoleKeyName &k : CONSOLE_KEYS) {
        list += (list.empty() ? "" : ", ") + std::string(k.name);
    }
    return list;
}

// Built in the same form as consoleKeyList, since wrappedList breaks this list too.
std::string buttonList() {
    std::string list;
    for (const char *name : BUTTON_NAMES) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    return list;
}

namespace {

// A list of names after its heading, broken at its commas to lines of at most 79 characters.
std::string wrappedList(const std::string &heading, const std::string &list) {
    std::string out = heading;
    // Index in `out` where the current line begins, so that out.size() - lineStart is that line's
    // length so far. The heading counts towards the first line.
    std::size_t lineStart = 0;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t comma = list.find(", ", at);
        // The word keeps its comma but not the space after it: from "up, down" the first pass
        // takes "up," and moves `at` to 4, the second takes "down" up to the end of the list.
        const std::string word =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma + 1 - at);
        // The 1 is the space put before the word. With 75 characters on the line, a word of 3
        // still fits (79), while a word of 4 starts a new line.
        if (out.size() - lineStart + word.size() + 1 > 79) {
            out += "\n ";
            // Steps back over the space just added, which is the new line's first character and
            // counts in its length. The space added with the word makes the indent two.
            lineStart = out.size() - 1;
        }
        out += " " + word;
        at = comma == std::string::npos ? list.size() : comma + 2;
    }
    return out + ".\n";
}

} // namespace

// The lists of console keys, controller buttons and player keys come from the tables in the
// header, so a new table entry shows up here by itself. The flags are plain text and have to be
// kept in step with parsePlayerOptions by hand.
std::string playerUsage() {
    std::string usage =
        "usage: bubblefish [--scale N] [--fullscreen] [--config FILE] [--key-KEY NAME]...\n"
        "                  [--record FILE] [--captures DIR] [--fast-forward N] [--no-focus-pause]\n"
        "                  [--quit-after N] | --version\n"
        "Plays Bubble Fish in a window.\n"
        "  --scale N         window size as a whole multiple of 240 x 160 (1 to 10, default 3;\n"
        "                    brought down to fit the screen)\n"
        "  --fullscreen      start full screen (F11 or Alt+Enter switch)\n"
        "  --config FILE     keys from a file, lines such as 'a = X' or 'start = Return', and\n"
        "                    controller buttons, such as 'pad a = a, x' (SDL's button names)\n"
        "  --key-KEY NAME    one console key to a keyboard key, e.g. --key-a Space\n"
        "  --record FILE     save the keys pressed as a key script, to replay with bubblefish-run;\n"
        "                    written as play goes on, so at most the last second can be lost\n"
        "  --captures DIR    where F12 pictures and F9 animations go (default:\n"
        "                    $XDG_PICTURES_DIR/bubblefish, or ~/Pictures/bubblefish)\n"
        "  --fast-forward N  speed while Tab is held (2 to 64, default 8; 0: as fast as it goes)\n"
        "  --no-focus-pause  play on when the window loses focus\n"
        "  --quit-after N    quit after N frames of play\n"
        "  --version         the release\n" +
        wrappedList("Console keys (for --key- and the config file):", consoleKeyList()) +
        "By default the arrows swim, X is A (eat), Z is B (give up), Enter is START, Right Shift\n"
        "is SELECT. A game controller works too: its D-pad or left stick swims, its bottom face\n"
        "button (A on an Xbox pad, the cross on a PlayStation pad) is A, its right face button is\n"
        "B, Start is START and Back is SELECT.\n" +
        wrappedList("Controller buttons:", buttonList()) + "Player keys:\n";
    for (const PlayerKey &k : PLAYER_KEYS) {
        std::string name = k.name;
        // Pads the name to 11 columns so that the descriptions line up: "F1" gets 9 spaces,
        // "Backspace" 2. The max keeps resize from cutting off a name longer than that.
        name.resize(std::max<std::size_t>(name.size(), 11), ' ');
        usage += "  " + name + k.does + "\n";
    }
    return usage;
}

// A config line or flag replaces a key's whole list, so giving START another key drops both Return
// and Keypad Enter.
KeyNames defaultKeys() {
    return {{KEY_UP, {"Up"}},
            {KEY_DOWN, {"Down"}},
            {KEY_LEFT, {"Left"}},
            {KEY_RIGHT, {"Right"}},
            {KEY_A, {"X"}},
            {KEY_B, {"Z"}},
            {KEY_START, {"Return", "Keypad Enter"}},
            {KEY_SELECT, {"Right Shift"}}};
}

KeyNames defaultButtons() {
    return {{KEY_UP, {"dpup"}},       {KEY_DOWN, {"dpdown"}}, {KEY_LEFT, {"dpleft"}},
            {KEY_RIGHT, {"dpright"}}, {KEY_A, {"a"}},         {KEY_B, {"b"}},
            {KEY_START, {"start"}},   {KEY_SELECT, {"back"}}};
}

// Compares the text exactly, case included: "dpup" is a button, "DPUP" is not, although console
// key names are taken in any case.
bool isButtonName(const std::string &name) {
    return std::any_of(std::begin(BUTTON_NAMES), std::end(BUTTON_NAMES),
                       [&](const char *button) { return name == button; });
}

// In any case: "A", "a" and "Start" alike.
u16 consoleKey(std::string_view word) {
    for (const ConsoleKeyName &k : CONSOLE_KEYS) {
        const std::string_view name = k.name;
        // The sizes are compared first because this form of std::equal reads as many characters of
        // `name` as `word` has, and would run past the end of a shorter name.
        if (word.size() == name.size() &&
            std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
                // Only the typed word is folded, so the names in CONSOLE_KEYS have to stay in
                // lower case. The cast is needed because tolower is undefined for negative char
                // values, which bytes beyond ASCII can be.
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return k.key;
        }
    }
    // Callers take 0 as "no such key", so no entry of the table may have 0 as its mask.
    return 0;
}

namespace {

const char *consoleName(u16 mask) {
    for (const ConsoleKeyName &k : CONSOLE_KEYS) {
        if (k.key == mask) {
            return k.name;
        }
    }
    return "?";
}

// One console key a name; `what` names the kind ("keyboard key"), and `reserved` (the player's
// own keys) are not the game's to have.
bool oneKeyEach(const KeyNames &keys, const char *what, bool reserved, std::string &error) {
    // Folded name to the console key that has it so far. Folding makes "X" and "x" one entry, so
    // they cannot slip through as two different keys.
    std::map<std::string, u16> owners;
    for (const auto &[mask, names] : keys) {
        for (const std::string &name : names) {
            std::string folded = name;
            for (char &c : folded) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            for (const PlayerKey &own : PLAYER_KEYS) {
                std::string ownName = own.name;
                for (char &c : ownName) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                if (reserved && folded == ownName) {
                    error = std::string(what) + " '" + host::shownText(name) +
                            "' is one of the player's own keys (see --help): give " +
                            consoleName(mask) + " another";
                    return false;
                }
            }
            // emplace leaves an existing entry alone and returns it, so `found` holds the first
            // owner. If A has "X" and B has "x", the second emplace adds nothing, the masks differ
            // and the message names both. A name listed twice for one console key is harmless and
            // passes.
            const auto [found, added] = owners.emplace(folded, mask);
            if (!added && found->second != mask) {
                error = std::string(what) + " '" + host::shownText(name) + "' stands for both " +
                        consoleName(found->second) + " and " + consoleName(mask) +
                        ": give it to one of them";
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool checkBindings(const KeyNames &keys, std::string &error) {
    return oneKeyEach(keys, "keyboard key", true, error);
}

// The player's own keys are keyboard names, so button names are not held against them; the test
// for two owners still applies.
bool checkButtons(const KeyNames &buttons, std::string &error) {
    return oneKeyEach(buttons, "controller button", false, error);
}

// Conflicts between console keys are not looked for here, since a later line may resolve them;
// loadControls checks the finished maps. On failure the maps keep what earlier lines already set.
bool parseControls(std::string_view text, const std::string &name, KeyNames &keys,
                   KeyNames &buttons, bool (*isKeyName)(const std::string &), std::string &error) {
    return host::eachLine(text, name, error, [&](std::string_view line, const std::string &where) {
        // The split is at the first '=', so a later one belongs to the key names: "a = =" asks for
        // a keyboard key called "=".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "a line is a console key, '=' and keyboard keys, such as 'a = X'";
            return false;
        }
        std::string_view key = host::trim(line.substr(0, equals));
        // A blank has to follow "pad", so that a longer word starting with those letters is looked
        // up whole as a console key. substr shortens itself for keys under 4 characters.
        const bool pad = key.substr(0, 4) == "pad " || key.substr(0, 4) == "pad\t";
        if (pad) {
            key = host::trim(key.substr(4));
        }
        const u16 mask = consoleKey(key);
        if (mask == 0) {
            error = where + "unknown console key '" + host::shownText(key) + "' (" +
                    consoleKeyList() + ")";
            return false;
        }
        // Gathered apart and stored once the whole line has passed, so a bad name leaves this
        // key's earlier list untouched. A later line for the same key replaces an earlier one.
        std::vector<std::string> names;
        std::string_view rest = line.substr(equals + 1);
        while (true) {
            const auto comma = rest.find(',');
            // Without a comma the count is npos, which takes all that remains. "Z, Q" gives "Z",
            // then "Q"; "Z," gives "Z", then an empty name, which is refused below.
            const std::string keyName(host::trim(rest.substr(0, comma)));
            if (pad && (keyName.empty() || !isButtonName(keyName))) {
                error = where + "unknown controller button '" + host::shownText(keyName) + "' (" +
                        buttonList() + ")";
                return false;
            }
            if (!pad && (keyName.empty() || !isKeyName(keyName))) {
                error = where + "unknown keyboard key '" + host::shownText(keyName) + "'";
                return false;
            }
            names.push_back(keyName);
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
        (pad ? buttons : keys)[mask] = names;
        return true;
    });
}

bool parsePlayerOptions(const std::vector<std::string> &arguments, PlayerOptions &options,
                        std::string &error) {
    options = PlayerOptions{};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &flag = arguments[i];
        // A look at the next argument, null after the last one. Flags that take a value step over
        // it with their own ++i; the others leave it to be read as a flag.
        const std::string *value = i + 1 < arguments.size() ? &arguments[i + 1] : nullptr;
        std::uint64_t number = 0;
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--fullscreen") {
            options.fullscreen = true;
        } else if (flag == "--scale") {
            if (value == nullptr || !host::parseWholeNumber(*value, 1, 10, number)) {
                error = "--scale takes a whole number from 1 to 10";
                return false;
            }
            options.scale = static_cast<int>(number);
            ++i;
        } else if (flag == "--no-focus-pause") {
            options.pauseOnFocusLoss = false;
        } else if (flag == "--fast-forward") {
            if (value == nullptr || !host::parseWholeNumber(*value, 0, 64, number)) {
                error = "--fast-forward takes a speed from 2 to 64, or 0 for as fast as it goes";
                return false;
            }
            // The range given to parseWholeNumber has to start at 0 for "as fast as it goes", so
            // 1, which would be no faster than normal play, is turned away separately.
            if (number == 1) {
                error = "--fast-forward takes a speed from 2 to 64, or 0 for as fast as it goes";
                return false;
            }
            options.fastForward = static_cast<int>(number);
            ++i;
        } else if (flag == "--quit-after") {
            if (value == nullptr || !host::parseWholeNumber(*value, 1, 100000000, number)) {
                error = "--quit-after takes a number of frames from 1 to 100000000";
                return false;
            }
            options.quitAfter = number;
            ++i;
        } else if (flag == "--record" || flag == "--config" || flag == "--captures") {
            // An empty value is refused because an empty string in these options means the flag
            // was not given: loadControls, for one, reads no config file then.
            if (value == nullptr || value->empty()) {
                error = flag + (flag == "--captures" ? " needs a folder" : " needs a file name");
                return false;
            }
            (flag == "--record"   ? options.record
             : flag == "--config" ? options.config
                                  : options.captures) = *value;
            ++i;
        } else if (flag.rfind("--key-", 0) == 0) {
            // 6 is the length of "--key-"; what follows is looked up in any case, so --key-START
            // works. A bare "--key-" leaves an empty word, which matches no key.
            const u16 key = consoleKey(std::string_view(flag).substr(6));
            if (key == 0) {
                error = "unknown flag '" + host::shownText(flag) + "' (--key- takes " +
                        consoleKeyList() + ")";
                return false;
            }
            if (value == nullptr || value->empty()) {
                error = host::shownText(flag) + " needs a keyboard key name";
                return false;
            }
            // Kept in order and not yet checked to be a real keyboard key; loadControls does that
            // with isKeyName.
            options.keyFlags.emplace_back(key, *value);
            ++i;
        } else {
            error = "unknown flag '" + host::shownText(flag) + "' (see --help)";
            return false;
        }
    }
    return true;
}

// The order of the steps sets the precedence: each later source overwrites whole entries of the
// one before. The maps are fit for use only when this returns true.
bool loadControls(const PlayerOptions &options, bool (*isKeyName)(const std::string &),
                  KeyNames &keys, KeyNames &buttons, std::string &error) {
    keys = defaultKeys();
    buttons = defaultButtons();
    if (!options.config.empty()) {
        std::string text;
        if (!host::readTextFile(options.config, text, error, 1024 * 1024) ||
            !parseControls(text, options.config, keys, buttons, isKeyName, error)) {
            return false;
        }
    }
    // Flags are collected first, so that "--key-a Space --key-a Q" gives A both keys. Written
    // straight into `keys`, they would either join the config file's keys or overwrite one
    // another.
    KeyNames fromFlags;
    for (const auto &[key, name] : options.keyFlags) {
        if (!isKeyName(name)) {
            error = "unknown keyboard key '" + host::shownText(name) + "'";
            return false;
        }
        fromFlags[key].push_back(name);
    }
    for (const auto &[key, names] : fromFlags) {
        keys[key] = names;
    }
    // Checked after all sources are merged, so a config file can swap two keys: "a = Z" clashes
    // with the default B until "b = X" follows. "b = X" alone fails, because A still has X by
    // default.
    return checkBindings(keys, error) && checkButtons(buttons, error);
}

} // namespace desktop
