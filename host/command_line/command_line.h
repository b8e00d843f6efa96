// Every host program's command line, on CLI11: --help and --version come from it, and every refusal
// is one line that names the flag. Numbers are typed options that CLI11 reads through our own
// check (a whole number in the game's range, written in decimal), and flags that cannot go together
// are CLI11's exclusions; the messages are ours, so they say what a value should be in the game's
// terms.
#pragma once

#include "host/command_line/text.h"
#include "host/command_line/version.h"
#include "host/files/files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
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

    // A flag that takes text (a file name, a key's name); `needs` says what it takes ("a file
    // name"), for the message when it is given none. Given twice, the last one counts.
    CLI::Option *text(const std::string &flag, std::string &text, const std::string &needs,
                      const std::string &help, const std::string &shape) {
        return valued(app_.add_option(flag, text, help), needs, shape);
    }
    // A flag that takes a whole number from `low` to `high` (and one `allowed` says is, when it
    // is given), read into `number`. Anything else is refused as `refusal`, by default "FLAG
    // takes a whole number from LOW to HIGH". A command of the program's (`command`) may have it.
    template <typename Number>
    CLI::Option *number(const std::string &flag, Number &number, std::uint64_t low,
                        std::uint64_t high, const std::string &help, const std::string &shape,
                        std::string refusal = "", bool (*allowed)(std::uint64_t) = nullptr,
                        CLI::App *command = nullptr) {
        CLI::Option *option = (command != nullptr ? *command : app_).add_option(flag, number, help);
        option->transform(wholeNumber(flag, low, high, std::move(refusal), allowed));
        return valued(option, "a number", shape);
    }
    // A flag that takes several values at once (--png-every K DIR), as text: refused as "FLAG
    // needs WHAT" unless it is given all of them.
    CLI::Option *values(const std::string &flag, std::vector<std::string> &texts, int count,
                        const std::string &needs, const std::string &help,
                        const std::string &shape) {
        // Given twice, the last one counts, as for every other flag.
        CLI::Option *option = app_.add_option(flag, texts, help)
                                  ->expected(0, count)
                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        wanted_.push_back({option, needs, static_cast<std::size_t>(count)});
        return option->option_text(shape);
    }
    // A word in its place, not a flag: a ROM's path.
    CLI::Option *positional(const std::string &name, std::string &text, const std::string &help) {
        return app_.add_option(name, text, help)->required();
    }
    // A whole number in its place that may be left out: a count with a default (a benchmark's
    // GAMES).
    template <typename Number>
    CLI::Option *optionalNumber(const std::string &name, Number &number, std::uint64_t low,
                                std::uint64_t high, const std::string &help) {
        // Given as an empty word, it is no number: refused as "NAME needs a number".
        CLI::Option *option = app_.add_option(name, number, help)
                                  ->transform(wholeNumber(name, low, high, "", nullptr));
        wanted_.push_back({option, "a number", 1});
        return option;
    }
    CLI::Option *flag(const std::string &flag, bool &on, const std::string &help) {
        return app_.add_flag(flag, on, help);
    }
    // Two flags that cannot be given together, refused in `words`.
    void excludes(CLI::Option *one, CLI::Option *other, const std::string &words) {
        one->excludes(other);
        exclusions_.push_back({one, other, words});
    }

    // Parses the arguments after the program's name. Printed: --help or --version, whose text is
    // in `printed`. Refused: `error` says why in one line. `unknown` words the refusal of a flag
    // the program does not have.
    Outcome parse(const std::vector<std::string> &arguments, std::string &printed,
                  std::string &error, std::string (*unknown)(const std::string &) = unknownFlag) {
        // --help anywhere before "--" prints the help, whatever else is given and however wrong.
        const auto end = std::find(arguments.begin(), arguments.end(), "--");
        if (std::any_of(arguments.begin(), end,
                        [](const std::string &word) { return word == "-h" || word == "--help"; })) {
            printed = app_.help();
            return Outcome::Printed;
        }
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp &) {
            printed = app_.help();
            return Outcome::Printed;
        } catch (const CLI::CallForVersion &version) {
            printed = std::string(version.what()) + "\n";
            return Outcome::Printed;
        } catch (const CLI::ValidationError &refused) {
            error = refusal_.empty() ? oneLine(refused.what()) : refusal_;
            return Outcome::Refused;
        } catch (const CLI::ExcludesError &refused) {
            error = oneLine(refused.what());
            for (const Exclusion &exclusion : exclusions_) {
                if (exclusion.one->count() != 0 && exclusion.other->count() != 0) {
                    error = exclusion.words;
                    break;
                }
            }
            return Outcome::Refused;
        } catch (const CLI::RequiredError &refused) {
            error = missing(arguments, refused.what());
            return Outcome::Refused;
        } catch (const CLI::ParseError &refused) {
            error = oneLine(refused.what()) + " (see --help)";
            return Outcome::Refused;
        }
        // "--" ends the flags: what follows it is an argument, never a flag.
        std::vector<std::string> left = app_.remaining(true);
        if (!left.empty() && left.front() == "--") {
            left.erase(left.begin());
            if (!left.empty()) {
                error = "unexpected argument '" + shownText(left.front()) + "' (see --help)";
                return Outcome::Refused;
            }
        }
        if (!left.empty()) {
            error = unknown(left.front());
            return Outcome::Refused;
        }
        for (const Wanted &wanted : wanted_) {
            const CLI::results_t &given = wanted.option->results();
            if (wanted.option->count() != 0 &&
                (given.size() < wanted.count || given.back().empty())) {
                error = wanted.option->get_name() + " needs " + wanted.needs;
                return Outcome::Refused;
            }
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

    // After a refusal or --help, for a program's options (with `help` and `printed`): nothing
    // runs, so no value read before the end is kept, only what --help or --version printed.
    template <typename Options> static void keepOnlyPrinted(Options &options) {
        Options fresh{};
        if (options.help) {
            fresh.help = true;
            fresh.printed = std::move(options.printed);
        }
        options = std::move(fresh);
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
        if (outcome == Outcome::Run && check(error)) {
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
    // line, not an abort. A write past the file-size limit fails in words from the start.
    template <typename Body> static int guarded(const char *program, Body body) noexcept {
        failWritesPastTheSizeLimit();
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
    struct Wanted {
        CLI::Option *option;
        std::string needs;
        std::size_t count; // values it takes
    };
    struct Exclusion {
        CLI::Option *one;
        CLI::Option *other;
        std::string words;
    };

    // What a required part left out is: a command of the program's, given unknown or not at all,
    // or a flag or an argument, by CLI11's name for it.
    std::string missing(const std::vector<std::string> &arguments, const std::string &said) {
        const std::vector<CLI::App *> commands = app_.get_subcommands({});
        const bool commandGiven = std::any_of(commands.begin(), commands.end(),
                                              [](const CLI::App *c) { return c->parsed(); });
        if (!commands.empty() && !commandGiven) {
            std::string names;
            for (const CLI::App *command : commands) {
                names += (names.empty() ? "" : ", ") + command->get_name();
            }
            for (const std::string &word : arguments) {
                if (!word.empty() && word.front() != '-') {
                    return "unknown command '" + shownText(word) + "' (" + names + "; see --help)";
                }
            }
            return "a command is needed (" + names + "; see --help)";
        }
        std::string what = oneLine(said);
        const std::size_t required = what.find(" is required");
        if (required != std::string::npos) {
            what.replace(required, std::string::npos, " is missing");
        }
        return what + " (see --help)";
    }

    // A flag given with no value, or with an empty one, is refused as "FLAG needs WHAT"; given
    // twice, the last one counts.
    CLI::Option *valued(CLI::Option *option, const std::string &needs, const std::string &shape) {
        wanted_.push_back({option, needs, 1});
        return option->expected(0, 1)->option_text(shape)->multi_option_policy(
            CLI::MultiOptionPolicy::TakeLast);
    }

    // Our check of a number before CLI11 reads it: refused with our own words, and given back
    // in plain decimal (CLI11 would read a leading 0 as octal, and 0x as hexadecimal).
    CLI::Validator wholeNumber(const std::string &flag, std::uint64_t low, std::uint64_t high,
                               std::string refusal, bool (*allowed)(std::uint64_t)) {
        if (refusal.empty()) {
            refusal = flag + " takes a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high);
        }
        return CLI::Validator(
            [this, low, high, refusal, allowed](std::string &text) -> std::string {
                std::uint64_t number = 0;
                if (text.empty()) {
                    return ""; // no value at all: said after parsing, as "FLAG needs a number"
                }
                if (!parseWholeNumber(text, low, high, number) ||
                    (allowed != nullptr && !allowed(number))) {
                    refusal_ = refusal;
                    return refusal;
                }
                text = std::to_string(number);
                return "";
            },
            "", "");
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
    std::vector<Wanted> wanted_;
    std::vector<Exclusion> exclusions_;
    std::string refusal_; // the words of the last number refused
};

} // namespace host
