// Every host program's command line, on CLI11: --help and --version come from it, and every refusal
// is one line that names the flag. Options take their values as text, which each program then
// checks with its own rules and words (a number's range, a file's kind), so the messages say what
// a value should be in the game's terms.
#pragma once

#include "host/command_line/text.h"
#include "host/command_line/version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace host {

// What every program exits with when its command line is refused, as when anything else fails.
constexpr int USAGE_ERROR = 1;

class CommandLine {
  public:
    enum class Outcome { Run, Printed, Refused };

    // `program` is the name --version and --help print; `about` the line --help begins with.
    CommandLine(const std::string &program, const std::string &about)
        : app_(about, program), program_(program) {
        app_.set_version_flag("--version", program + " " + RELEASE_VERSION, "the release");
        app_.set_help_flag("-h,--help", "this help");
        app_.allow_extras();
        app_.get_formatter()->column_width(24);
    }

    CLI::App &app() { return app_; }

    // A flag that takes a value, kept as text; `needs` says what it takes ("a file name"), for
    // the message when it is given none.
    CLI::Option *value(const std::string &flag, std::string &text, const std::string &needs,
                       const std::string &help, const std::string &shape) {
        needs_[flag] = needs;
        texts_[flag] = &text;
        // Given twice, the last one counts.
        return app_.add_option(flag, text, help)
            ->option_text(shape)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // A flag that takes several values at once (--png-every K DIR).
    CLI::Option *values(const std::string &flag, std::vector<std::string> &texts, int count,
                        const std::string &needs, const std::string &help,
                        const std::string &shape) {
        needs_[flag] = needs;
        return app_.add_option(flag, texts, help)->expected(count)->option_text(shape);
    }
    // A word in its place, not a flag: a ROM's path.
    CLI::Option *positional(const std::string &name, std::string &text, const std::string &help) {
        return app_.add_option(name, text, help)->required();
    }
    // A word in its place that may be left out, kept as text for wholeNumber: a count with a
    // default (a benchmark's GAMES).
    CLI::Option *optionalPositional(const std::string &name, std::string &text,
                                    const std::string &help) {
        numbers_[name] = &text;
        return app_.add_option(name, text, help);
    }
    CLI::Option *flag(const std::string &flag, bool &on, const std::string &help) {
        return app_.add_flag(flag, on, help);
    }

    // Parses the arguments after the program's name. Printed: --help or --version, whose text is
    // in `printed`. Refused: `error` says why in one line. `unknown` words the refusal of a flag
    // the program does not have.
    Outcome parse(const std::vector<std::string> &arguments, std::string &printed,
                  std::string &error, std::string (*unknown)(const std::string &) = unknownFlag) {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp &) {
            printed = app_.help();
            return Outcome::Printed;
        } catch (const CLI::CallForVersion &version) {
            printed = std::string(version.what()) + "\n";
            return Outcome::Printed;
        } catch (const CLI::ArgumentMismatch &mismatch) {
            error = missingValue(mismatch.what());
            return Outcome::Refused;
        } catch (const CLI::ParseError &refused) {
            error = oneLine(refused.what());
            return Outcome::Refused;
        }
        const std::vector<std::string> left = app_.remaining(true);
        if (!left.empty()) {
            error = unknown(left.front());
            return Outcome::Refused;
        }
        return Outcome::Run;
    }

    // For a parser of a program's options: false on a refusal; true otherwise, with `printedOnly`
    // set after --help or --version.
    bool parseOptions(const std::vector<std::string> &arguments, bool &printedOnly,
                      std::string &printed, std::string &error,
                      std::string (*unknown)(const std::string &) = unknownFlag) {
        const Outcome outcome = parse(arguments, printed, error, unknown);
        printedOnly = outcome == Outcome::Printed;
        return outcome != Outcome::Refused;
    }

    // After parse(): false, with "FLAG needs ...", when a value flag was given an empty value.
    bool noneEmpty(std::string &error) const {
        for (const auto &[flag, text] : texts_) {
            if (app_.count(flag) != 0 && text->empty()) {
                error = flag + " needs " + needs_.at(flag);
                return false;
            }
        }
        return true;
    }

    // After parse(): the whole number a value flag (or an optional positional) was given, from
    // `low` to `high`; false, with "FLAG takes a whole number from LOW to HIGH", when it is not
    // one. A flag not given leaves `number` as it was.
    bool wholeNumber(const std::string &flag, std::uint64_t low, std::uint64_t high,
                     std::uint64_t &number, std::string &error) const {
        const auto positional = numbers_.find(flag);
        const std::string &text =
            positional != numbers_.end() ? *positional->second : *texts_.at(flag);
        if (app_.count(flag) == 0 || parseWholeNumber(text, low, high, number)) {
            return true;
        }
        error = flag + " takes a whole number from " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
    }

    // For a program's main, with its own numbers checked by `check` (a callable taking the error
    // to fill): true to go on. Otherwise `exitCode` is 0 after --help or --version, which are
    // printed, or USAGE_ERROR after a refusal, printed as "PROGRAM: reason" on stderr.
    template <typename Check> bool parseMain(int argc, char **argv, int &exitCode, Check check) {
        std::string printed;
        std::string error;
        const Outcome outcome =
            parse(std::vector<std::string>(argv + 1, argv + argc), printed, error);
        if (outcome == Outcome::Printed) {
            std::fputs(printed.c_str(), stdout);
            exitCode = 0;
            return false;
        }
        if (outcome == Outcome::Run && noneEmpty(error) && check(error)) {
            return true;
        }
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), error.c_str());
        exitCode = USAGE_ERROR;
        return false;
    }
    bool parseMain(int argc, char **argv, int &exitCode) {
        return parseMain(argc, argv, exitCode, [](std::string &) { return true; });
    }

    // Runs a program's body: anything it throws (memory run out, say) ends the program with one
    // line, not an abort.
    template <typename Body> static int guarded(const char *program, Body body) noexcept {
        try {
            return body();
        } catch (const std::exception &failure) {
            std::fprintf(stderr, "%s: %s\n", program, failure.what());
        } catch (...) {
            std::fprintf(stderr, "%s: stopped by an unknown exception\n", program);
        }
        return 1;
    }

    // A word that is no flag at all (a file name given bare, say) is an argument out of place.
    static std::string unknownFlag(const std::string &word) {
        if (word.empty() || word.front() != '-') {
            return "unexpected argument '" + shownText(word) + "' (see --help)";
        }
        return "unknown flag '" + shownText(word) + "' (see --help)";
    }

  private:
    // The flag CLI11 names, with what it takes.
    std::string missingValue(const std::string &what) const {
        for (const auto &[flag, needs] : needs_) {
            const std::size_t at = what.find(flag);
            const std::size_t end = at + flag.size();
            if (at != std::string::npos &&
                (end == what.size() || what[end] == ':' || what[end] == ',' || what[end] == ' ')) {
                std::string message = flag;
                message += " needs ";
                message += needs;
                return message;
            }
        }
        return oneLine(what);
    }

    // Printable characters only, at most 200 of them.
    static std::string oneLine(const std::string &text) {
        std::string out;
        for (const char c : text.substr(0, 200)) {
            out += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : ' ';
        }
        return out;
    }

    CLI::App app_;
    std::string program_;
    std::map<std::string, std::string> needs_;
    std::map<std::string, std::string *> texts_;
    std::map<std::string, std::string *> numbers_;
};

} // namespace host
