// The desktop player's controls and command line.
#include "desktop/options.h"

#include "host/command_line/command_line.h"
#include "host/command_line/text.h"
#include "host/files/files.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace desktop {

// Built from CONSOLE_KEYS on each call, in the table's order, so help and error messages follow
// the table. The separator goes before a name, and the list is empty only ahead of the first one.
std::string consoleKeyList() {
    std::string list;
    for (const ConsoleKeyName &k : CONSOLE_KEYS) {
        list += (list.empty() ? "" : ", ") + std::string(k.name);
    }
    return list;
}

// Reads the same table isButtonName checks against, so the names a message offers are exactly the
// names a config line may use.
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
    // lineStart is the index in `out` where the current line begins, so out.size() - lineStart is
    // that line's length so far. It starts at 0, which takes the heading to be a single line.
    std::string out = heading;
    std::size_t lineStart = 0;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t comma = list.find(", ", at);
        // The word keeps its comma but not the space after it, because the separator written
        // before the next word is either a space or a line break. In "up, down" the comma is at 2,
        // the word is "up," and the next search starts at 4.
        const std::string word =
            list.substr(at, comma == std::string::npos ? std::string::npos : comma + 1 - at);
        // A continued line starts at the margin: an indented one would begin a paragraph of its
        // own in the manual page made from this text.
        if (out.size() - lineStart + word.size() + 1 > 79) {
            out += "\n";
            // Taken after the line break is added, so the break counts towards neither line.
            lineStart = out.size();
        } else {
            out += " ";
        }
        out += word;
        // The last name has no comma after it; moving to the end of the list ends the loop.
        at = comma == std::string::npos ? list.size() : comma + 2;
    }
    return out + ".\n";
}

} // namespace

namespace {

// What --help says after the flags: the console keys, the controller and the player's own keys.
std::string keysHelp() {
    // Each wrapped list already ends in a line break, so the extra one leaves a blank line between
    // paragraphs.
    std::string text =
        wrappedList("Console keys (for --key- and the config file):", consoleKeyList()) + "\n" +
        "By default the arrows swim, X is A (eat), Z is B (give up), Enter is START, Right Shift\n"
        "is SELECT. A game controller works too: its D-pad or left stick swims, its bottom face\n"
        "button (A on an Xbox pad, the cross on a PlayStation pad) is A, its right face button is\n"
        "B, Start is START and Back is SELECT.\n\n" +
        wrappedList("Controller buttons:", buttonList()) + "\nPlayer keys:\n";
    for (const PlayerKey &k : PLAYER_KEYS) {
        // A row with no desktop name has no key in this player. It must be skipped before the name
        // is made into a string, which a null pointer cannot be.
        if (k.desktop == nullptr) {
            continue;
        }
        std::string name = k.desktop;
        // Pads the name to 11 columns so that the descriptions line up: "F9" gets nine spaces. The
        // max keeps resize from cutting a longer name short.
        name.resize(std::max<std::size_t>(name.size(), 11), ' ');
        std::string does = k.does;
        constexpr std::string_view REACH = "{reach}";
        // A description may hold the placeholder {reach}, filled in from the session code so that
        // the help does not carry a figure of its own. Only the first one in a description is
        // replaced.
        if (const std::size_t at = does.find(REACH); at != std::string::npos) {
            does.replace(at, REACH.size(), session::rewindReach());
        }
        text += "  ";
        text += name;
        text += does;
        text += "\n";
    }
    text.pop_back();
    return text;
}

// Names people give keys, and the README and --help too, where SDL has another: looked up in any
// case, and stored under SDL's name, so that "Enter" and "Return" are one key.
constexpr std::pair<std::string_view, const char *> KEY_ALIASES[] = {
    {"enter", "Return"},       {"ctrl", "Left Ctrl"},    {"lctrl", "Left Ctrl"},
    {"leftctrl", "Left Ctrl"}, {"rctrl", "Right Ctrl"},  {"rightctrl", "Right Ctrl"},
    {"shift", "Left Shift"},   {"lshift", "Left Shift"}, {"rshift", "Right Shift"},
    {"alt", "Left Alt"},       {"lalt", "Left Alt"},     {"ralt", "Right Alt"},
    {"altgr", "Right Alt"},    {"esc", "Escape"},        {"del", "Delete"},
    {"ins", "Insert"},         {"pgup", "PageUp"},       {"pgdn", "PageDown"},
    {"spacebar", "Space"},
};

// The lower-case copy serves only the alias lookup, so aliases in the table must be in lower case.
// "CTRL" becomes "Left Ctrl", while a name with no alias comes back exactly as given, for
// isKeyName to judge.
std::string keyName(std::string_view given) {
    std::string lower;
    for (const char c : given) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto &[alias, name] : KEY_ALIASES) {
        if (alias == lower) {
            return name;
        }
    }
    return std::string(given);
}

// An unknown key, named as it was given, with where the names are.
std::string unknownKey(std::string_view given) {
    // At most 40 bytes of the name are quoted, so a very long word cannot swamp the message.
    const std::string shown = host::shownName(given.substr(0, 40));
    return "unknown keyboard key " + (shown.front() == '\'' ? shown : "'" + shown + "'") +
           " (names such as X, Space, Enter, Left Ctrl, Right Shift, F6; any case)";
}

std::string unknownPlayerFlag(const std::string &word) {
    // Searching backwards from position 0 can only match at the start, so this is a prefix test. A
    // mistyped --key- flag gets the list of console keys, any other word the general message.
    if (word.rfind("--key-", 0) == 0) {
        return "unknown flag '" + host::shownText(word) + "' (--key- takes " + consoleKeyList() +
               ")";
    }
    return host::CommandLine::unknownFlag(word);
}

} // namespace

// Runs the real parser on --help and hands back what it printed, so this text cannot drift from
// the flags the parser defines.
std::string playerUsage() {
    PlayerOptions options;
    std::string error;
    parsePlayerOptions({"--help"}, options, error);
    return options.printed;
}

// Rows of DEFAULT_KEYS that share a console key gather into one list, in table order.
KeyNames defaultKeys() {
    KeyNames keys;
    for (const session::DefaultKey &k : session::DEFAULT_KEYS) {
        keys[k.key].push_back(k.desktop);
    }
    return keys;
}

KeyNames defaultButtons() {
    KeyNames buttons;
    for (const session::DefaultButton &b : session::DEFAULT_BUTTONS) {
        buttons[b.key].push_back(b.desktop);
    }
    return buttons;
}

// The comparison is by characters and minds case: "a" is a button, "A" is not.
bool isButtonName(const std::string &name) {
    return std::any_of(std::begin(BUTTON_NAMES), std::end(BUTTON_NAMES),
                       [&](const char *button) { return name == button; });
}

// In any case: "A", "a" and "Start" alike.
u16 consoleKey(std::string_view word) {
    for (const ConsoleKeyName &k : CONSOLE_KEYS) {
        const std::string_view name = k.name;
        // The lengths are compared first because std::equal reads as many characters from the
        // table's name as the word has; it also stops "st" from matching "start".
        if (word.size() == name.size() &&
            std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
                // Only the given word is lowered, so the names in CONSOLE_KEYS must be in lower
                // case to be found.
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return k.key;
        }
    }
    return 0;
}

namespace {

// The reverse of consoleKey, for messages. The mask must equal one row's key exactly; several keys
// combined give "?".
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
    // Folded name -> the first console key seen to claim it.
    std::map<std::string, u16> owners;
    for (const auto &[mask, names] : keys) {
        for (const std::string &name : names) {
            // The folded copy is for comparing; messages quote the name as it was written.
            std::string folded = name;
            for (char &c : folded) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            for (const PlayerKey &own : PLAYER_KEYS) {
                if (own.desktop == nullptr) {
                    continue;
                }
                std::string ownName = own.desktop;
                for (char &c : ownName) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                if (reserved && folded == ownName) {
                    std::string console = consoleName(mask);
                    for (char &c : console) {
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    }
                    error = std::string(what) + " '" + host::shownText(name) +
                            "' is one of the player's own keys (see --help): choose another "
                            "key for the console's " +
                            console;
                    return false;
                }
            }
            // emplace leaves an existing entry alone, so found->second is still the first
            // claimant. A name repeated for the same console key, as in "a = X, x", has the same
            // mask and passes.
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

// The player's own keys are on the keyboard, so a button that shares a name with one is no clash.
bool checkButtons(const KeyNames &buttons, std::string &error) {
    return oneKeyEach(buttons, "controller button", false, error);
}

// Lines take effect as they are read: a later line for the same console key replaces an earlier
// one, and when a line fails, those before it have already changed the maps.
bool parseControls(std::string_view text, const std::string &name, KeyNames &keys,
                   KeyNames &buttons, bool (*isKeyName)(const std::string &), std::string &error) {
    return host::eachLine(text, name, error, [&](std::string_view line, const std::string &where) {
        // Splits at the first '=', so a later one belongs to the names: "a = =" gives A the key
        // "=".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "a line is a console key, '=' and keyboard keys, such as 'a = X'";
            return false;
        }
        std::string_view key = host::trim(line.substr(0, equals));
        // The blank is part of the prefix, so "pada" is not taken for a controller line but looked
        // up whole as a console key.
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
        // Gathered in full before being stored, so a bad name leaves this console key's former
        // list as it was.
        std::vector<std::string> names;
        std::string_view rest = line.substr(equals + 1);
        while (true) {
            const auto comma = rest.find(',');
            const std::string given(host::trim(rest.substr(0, comma)));
            // Aliases are for keyboard keys only; button names stay as written. The function needs
            // its namespace here because the variable being declared hides it.
            const std::string keyName = pad ? given : desktop::keyName(given);
            // An empty name, as after a trailing comma, is refused too.
            if (pad && (keyName.empty() || !isButtonName(keyName))) {
                error = where + "unknown controller button '" + host::shownText(keyName) + "' (" +
                        buttonList() + ")";
                return false;
            }
            if (!pad && (keyName.empty() || !isKeyName(keyName))) {
                error = where + unknownKey(given);
                return false;
            }
            names.push_back(keyName);
            // The loop must end here when there is no comma: npos + 1 wraps round to 0, so nothing
            // would be removed and the same name would be read for ever.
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
    // Clears whatever an earlier call left. The initial values in PlayerOptions are what a flag
    // not given leaves in place.
    options = PlayerOptions{};
    host::CommandLine line("bubblefish", "Plays Bubble Fish in a window.");
    line.app().footer(keysHelp());
    // The flag says no where the option says yes, so it is read into a local and turned round
    // after parsing.
    bool noFocusPause = false;
    line.number("--scale", options.scale, 1, 10,
                "window size as a whole multiple of 240 x 160 (1 to 10, default 3)", "N");
    line.flag("--fullscreen", options.fullscreen, "start full screen (F11 or Alt+Enter switch)");
    line.text("--config", options.config, "a file name",
              "keys from a file: lines such as 'a = X', 'start = Return', 'pad a = a, x'", "FILE");
    // One slot for each row of CONSOLE_KEYS, at the same index. The slots are filled during
    // parsing, so they must outlive parseOptions.
    std::string keyNames[std::size(CONSOLE_KEYS)];
    for (std::size_t i = 0; i < std::size(CONSOLE_KEYS); ++i) {
        line.text(std::string("--key-") + CONSOLE_KEYS[i].name, keyNames[i], "a keyboard key name",
                  std::string("the keyboard key for the console's ") + CONSOLE_KEYS[i].name +
                      (i == 0 ? ", e.g. --key-up W" : ""),
                  "NAME");
    }
    line.text("--record", options.record, "a file name",
              "save the keys pressed as a key script, to replay with bubblefish-run", "FILE");
    line.text("--captures", options.captures, "a folder",
              "where F12 pictures and F9 animations go (default: your pictures folder)", "DIR");
    // The range alone would let 1 through, which is no faster than normal play, so the added test
    // refuses it; 0 passes both.
    line.number("--fast-forward", options.fastForward, 0, 64,
                "speed while Tab is held (2 to 64, default 8; 0: as fast as it goes)", "N",
                "--fast-forward takes a speed from 2 to 64, or 0 for as fast as it goes",
                [](std::uint64_t speed) { return speed != 1; });
    line.flag("--no-focus-pause", noFocusPause, "play on when the window loses focus");
    line.number("--quit-after", options.quitAfter, 1, 100000000, "quit after N frames of play",
                "N");
    if (!line.parseOptions(arguments, options.help, options.printed, error, unknownPlayerFlag) ||
        options.help) {
        host::CommandLine::keepOnlyPrinted(options);
        // True when help or the version was asked for, false for a bad command line. A caller must
        // therefore look at options.help before starting to play.
        return options.help;
    }
    options.pauseOnFocusLoss = !noFocusPause;
    for (std::size_t i = 0; i < std::size(CONSOLE_KEYS); ++i) {
        const std::string flag = std::string("--key-") + CONSOLE_KEYS[i].name;
        // Only flags really given are passed on, so the other console keys keep their keys from
        // the defaults or the config file.
        if (line.app().count(flag) == 0) {
            continue;
        }
        // Kept as typed: there is no isKeyName here to check it with, so loadControls resolves
        // aliases and refuses unknown names.
        options.keyFlags.emplace_back(CONSOLE_KEYS[i].key, keyNames[i]);
    }
    return true;
}

bool loadControls(const PlayerOptions &options, bool (*isKeyName)(const std::string &),
                  KeyNames &keys, KeyNames &buttons, std::string &error) {
    // The defaults go in first because parseControls replaces only the console keys its lines
    // name.
    keys = defaultKeys();
    buttons = defaultButtons();
    if (!options.config.empty()) {
        std::string text;
        if (!host::readTextFile(options.config, text, error, 1024 * 1024) ||
            !parseControls(text, options.config, keys, buttons, isKeyName, error)) {
            return false;
        }
    }
    // Flags are gathered apart and then replace whole lists. Pushed straight into `keys`, --key-a
    // W would leave X, the default, working as A too.
    KeyNames fromFlags;
    for (const auto &[key, given] : options.keyFlags) {
        const std::string name = keyName(given);
        if (!isKeyName(name)) {
            error = unknownKey(given);
            return false;
        }
        fromFlags[key].push_back(name);
    }
    for (const auto &[key, names] : fromFlags) {
        keys[key] = names;
    }
    // Checked only once all sources are merged, since one change may clash until another is made:
    // with X as A and Z as B, "--key-a Z --key-b X" swaps them and passes, while "--key-a Z" alone
    // is refused.
    return checkBindings(keys, error) && checkButtons(buttons, error);
}

} // namespace desktop
