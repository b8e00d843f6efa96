// Writes what the page knows of the player's hands and the notices from the tables both faces
// share, when the page is built: page_facts FACTS TEMPLATE PAGE writes the script module FACTS
// (the console's key bits, the default keys and controller buttons, the page's own keys, the
// rewind's reach, fast-forward's speed and the notices' names), and PAGE from TEMPLATE, whose
// {{HELP}} becomes the line of keys under the game and {{KEY Action}}, {{REWIND_SECONDS}},
// {{FAST_FORWARD}}, {{SCREEN_WIDTH}} and {{SCREEN_HEIGHT}} the page's key for an action and those
// figures. It runs under Node.
#include "host/command_line/text.h"
#include "host/replay_link.h"
#include "session/controls.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using session::PlayerAction;

constexpr const char *SAID_NAMES[] = {
#define NOTICE(code, words, error) #code,
#include "session/notices.def"
#undef NOTICE
};

constexpr std::pair<PlayerAction, const char *> ACTION_NAMES[] = {
    {PlayerAction::Quit, "Quit"},
    {PlayerAction::FullScreen, "FullScreen"},
    {PlayerAction::Picture, "Picture"},
    {PlayerAction::Gif, "Gif"},
    {PlayerAction::Pause, "Pause"},
    {PlayerAction::Slot, "Slot"},
    {PlayerAction::Undo, "Undo"},
    {PlayerAction::Rewind, "Rewind"},
    {PlayerAction::FastForward, "FastForward"},
    {PlayerAction::Share, "Share"},
    {PlayerAction::Submit, "Submit"}};

std::string upper(std::string_view name) {
    std::string text(name);
    for (char &c : text) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

// A key code as the help shows it: "KeyX" is X, the arrows are drawn.
std::string shown(std::string_view code) {
    constexpr std::pair<std::string_view, const char *> DRAWN[] = {{"ArrowUp", "&uarr;"},
                                                                   {"ArrowDown", "&darr;"},
                                                                   {"ArrowLeft", "&larr;"},
                                                                   {"ArrowRight", "&rarr;"}};
    for (const auto &[name, drawn] : DRAWN) {
        if (code == name) {
            return drawn;
        }
    }
    return std::string(code.substr(code.rfind("Key", 0) == 0 ? 3 : 0));
}

// The page's first key for a console key, and for one of its own actions.
const char *pageKey(u16 key) {
    for (const session::DefaultKey &k : session::DEFAULT_KEYS) {
        if (k.key == key) {
            return k.page;
        }
    }
    return nullptr;
}

const char *pageKey(PlayerAction action, int slot = 0) {
    for (const session::PlayerKey &k : session::PLAYER_KEYS) {
        if (k.action == action && k.slot == slot && k.page != nullptr) {
            return k.page;
        }
    }
    return nullptr;
}

// A console key's use as the help begins it ("Swim" for up and down, "eat").
std::string use(u16 key, bool first = false, bool verbOnly = false) {
    std::string text = session::doesOf(key);
    if (verbOnly) {
        text = text.substr(0, text.find(' '));
    }
    return first ? host::capitalised(text) : text;
}

std::string kbd(const char *code) {
    return "<kbd>" + shown(code) + "</kbd>";
}
std::string shifted(const char *code) {
    return "<kbd>Shift</kbd>+" + kbd(code);
}

std::string facts() {
    std::ostringstream out;
    out << "// The player's hands, the screen, the replay link's mark and the notices' names, written "
           "from\n// the game's own tables when the page is built.\n";
    out << "export const KEY = Object.freeze({";
    for (const session::ConsoleKeyName &k : session::CONSOLE_KEYS) {
        out << " " << upper(k.name) << ": " << k.key << ",";
    }
    out << " });\nexport const KEYBOARD = Object.freeze({";
    for (const session::DefaultKey &k : session::DEFAULT_KEYS) {
        out << " " << k.page << ": " << k.key << ",";
    }
    out << " });\nexport const GAMEPAD = Object.freeze([";
    for (const session::DefaultButton &b : session::DEFAULT_BUTTONS) {
        out << "[" << b.page << ", " << b.key << "], ";
    }
    out << "]);\nexport const SLOT_KEYS = Object.freeze({";
    for (const session::PlayerKey &k : session::PLAYER_KEYS) {
        if (k.action == PlayerAction::Slot && k.page != nullptr) {
            out << " " << k.page << ": " << k.slot << ",";
        }
    }
    out << " });\n// The page's own keys, by what they do.\nexport const OWN_KEYS = Object.freeze({";
    for (const auto &[action, name] : ACTION_NAMES) {
        if (action != PlayerAction::Slot && pageKey(action) != nullptr) {
            out << " " << name << ": '" << pageKey(action) << "',";
        }
    }
    out << " });\nexport const REWIND_SECONDS = " << session::REWIND_SECONDS << ";\n";
    out << "export const STICK_DEAD_ZONE = " << session::STICK_DEAD_ZONE << ";\n";
    out << "export const SCREEN_WIDTH = " << SCREEN_WIDTH << ";\n";
    out << "export const SCREEN_HEIGHT = " << SCREEN_HEIGHT << ";\n";
    out << "export const REPLAY_MARK = '" << host::REPLAY_MARK << "';\n";
    out << "export const FAST_FORWARD = " << session::FAST_FORWARD << ";\n";
    out << "// The program's notices by name, for what the page says itself.\n";
    out << "export const SAID = Object.freeze({";
    for (const char *name : SAID_NAMES) {
        out << " " << name << ": '" << name << "',";
    }
    out << " });\n";
    return out.str();
}

// The line of keys under the game, each key's help kept on one line (a line breaks only between
// them).
std::string help() {
    const std::string items[] = {
        use(KEY_UP, true, true) + " " + kbd(pageKey(KEY_UP)) + " " + kbd(pageKey(KEY_DOWN)),
        use(KEY_A) + " " + kbd(pageKey(KEY_A)),
        use(KEY_B) + " " + kbd(pageKey(KEY_B)),
        use(KEY_START) + " " + kbd(pageKey(KEY_START)),
        "pause " + kbd(pageKey(PlayerAction::Pause)),
        "save " + shifted(pageKey(PlayerAction::Slot, 1)) + "&ndash;" +
            kbd(pageKey(PlayerAction::Slot, 4)),
        "load " + kbd(pageKey(PlayerAction::Slot, 1)) + "&ndash;" +
            kbd(pageKey(PlayerAction::Slot, 4)),
        "undo a load " + kbd(pageKey(PlayerAction::Undo)) + ", a save " +
            shifted(pageKey(PlayerAction::Undo)),
        "rewind " + kbd(pageKey(PlayerAction::Rewind)) + " (" + session::rewindReach() + ")",
        "fast-forward " + kbd(pageKey(PlayerAction::FastForward)),
        "picture " + kbd(pageKey(PlayerAction::Picture)),
        "replay link " + kbd(pageKey(PlayerAction::Share)) + ", recording " +
            shifted(pageKey(PlayerAction::Share)),
        "submit a win to the board " + kbd(pageKey(PlayerAction::Submit)),
        "a game controller works too"};
    std::string line;
    for (const std::string &item : items) {
        // The board's key is shown only where there is a board, its separator with it.
        if (item.rfind("submit", 0) == 0) {
            line += "\n  <span class=\"board-only\">&middot; <span>" + item + "</span></span>";
        } else {
            line += (line.empty() ? "" : " &middot;\n  ") + ("<span>" + item + "</span>");
        }
    }
    return line;
}

// What a {{NAME}} of the page's template becomes; false for no such name.
bool fill(const std::string &name, std::string &text) {
    if (name == "HELP") {
        text = help();
    } else if (name == "REWIND_SECONDS") {
        text = std::to_string(session::REWIND_SECONDS);
    } else if (name == "SCREEN_WIDTH") {
        text = std::to_string(SCREEN_WIDTH);
    } else if (name == "SCREEN_HEIGHT") {
        text = std::to_string(SCREEN_HEIGHT);
    } else if (name == "FAST_FORWARD") {
        text = std::to_string(session::FAST_FORWARD);
    } else if (name.rfind("KEY ", 0) == 0) {
        // A slot's key is the first slot's (the buttons save and load slot 1).
        for (const auto &[action, actionName] : ACTION_NAMES) {
            const char *key = pageKey(action, action == PlayerAction::Slot ? 1 : 0);
            if (name.substr(4) == actionName && key != nullptr) {
                text = shown(key);
                return true;
            }
        }
        return false;
    } else {
        return false;
    }
    return true;
}

bool write(const char *path, const std::string &text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "page_facts: %s could not be written\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: page_facts FACTS TEMPLATE PAGE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in) {
        std::fprintf(stderr, "page_facts: %s could not be read\n", argv[2]);
        return 1;
    }
    std::string filled;
    std::size_t from = 0;
    for (std::size_t at; (at = page.find("{{", from)) != std::string::npos;) {
        const std::size_t end = page.find("}}", at);
        std::string text;
        const std::string name = end == std::string::npos ? "" : page.substr(at + 2, end - at - 2);
        if (!fill(name, text)) {
            std::fprintf(stderr, "page_facts: %s: no such fact as {{%s}}\n", argv[2], name.c_str());
            return 1;
        }
        filled += page.substr(from, at - from) + text;
        from = end + 2;
    }
    filled += page.substr(from);
    return write(argv[1], facts()) && write(argv[3], filled) ? 0 : 1;
}
