// Every host program's command line: --version and --help, refusals in one line of our own words,
// and what every program reads alike.
#include "tests/outputs.h"

namespace {

// --- the release's version ------------------------------------------------------------------

// Every program the build makes, by its path and the name it gives itself.
constexpr std::pair<const char *, const char *> PROGRAMS[] = {
    {RUNNER_PATH, "bubblefish-run"},
    {PLAYER_PATH, "bubblefish"},
    {ROMHEADER_PATH, "romheader"},
    {CARTRIDGE_RUN_PATH, "cartridge-run"},
    {ICON_PATH, "bubblefish-icon"},
    {CYCLE_BENCHMARK_PATH, "cycle_benchmark"},
    {SPEED_BENCHMARK_PATH, "speed_benchmark"},
    {SOAK_PATH, "bubblefish-soak"},
    {CONSOLE_SOAK_PATH, "bubblefish-console-soak"},
    {STATE_EDGES_PATH, "bubblefish-state-edges"},
};

TEST(Version, EveryProgramSaysTheRelease) {
    std::ifstream file(std::string(PROJECT_DIR) + "/VERSION");
    std::string version;
    std::getline(file, version);
    ASSERT_FALSE(version.empty());
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        EXPECT_EQ(standardOutputOf({path, "--version"}, status),
                  std::string(name) + " " + version + "\n");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Every program lists its flags with --help, and refuses a flag it does not have in one line,
// with the one exit status every program gives a refused command line.
TEST(Usage, EveryProgramHasHelpAndRefusesAnUnknownFlagAlike) {
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        const std::string help = standardOutputOf({path, "--help"}, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_NE(help.find("Usage: " + std::string(name)), std::string::npos)
            << name << ": " << help;
        EXPECT_NE(help.find("--version"), std::string::npos) << name;
        std::string errors;
        EXPECT_EQ(test::runChild({path, "--no-such-flag"}, &errors), host::USAGE_ERROR) << name;
        EXPECT_EQ(errors.rfind(std::string(name) + ": ", 0), 0u) << errors;
        EXPECT_EQ(lines(errors), 1) << name << ": " << errors;
    }
}

// A command line refused is one line in the program's words that names the problem and points at
// --help, whatever CLI11 would have said; --help anywhere before "--" wins over a bad value.
struct RefusedLine {
    const char *program;
    std::vector<std::string> arguments;
    const char *said;
};

TEST(Usage, EveryRefusalIsOneLineOfOurOwn) {
    const RefusedLine cases[] = {
        {ROMHEADER_PATH, {"frob"}, "romheader: unknown command 'frob' (write, verify; see --help)"},
        {ROMHEADER_PATH, {}, "romheader: a command is needed (write, verify; see --help)"},
        {CARTRIDGE_RUN_PATH, {}, "cartridge-run: ROM is missing (see --help)"},
        {CYCLE_BENCHMARK_PATH, {}, "cycle_benchmark: ROM is missing (see --help)"},
        {CYCLE_BENCHMARK_PATH, {ROM_PATH, ELF_PATH, ""}, "cycle_benchmark: GAMES needs a number"},
        {SPEED_BENCHMARK_PATH, {ROM_PATH, ELF_PATH, ""}, "speed_benchmark: FRAMES needs a number"},
        {RUNNER_PATH,
         {"--", "--frames", "5"},
         "bubblefish-run: unexpected argument '--frames' (see --help)"},
        {RUNNER_PATH,
         {"--frames", "18446744073709551621"},
         "bubblefish-run: --frames takes a whole number from 1 to 100000000"},
        {RUNNER_PATH,
         {"--seed", "4294967296"},
         "bubblefish-run: --seed takes a whole number from 2 to 4294967295 (the start screen's "
         "first pass cannot begin a game)"},
        {ROMHEADER_PATH,
         {"verify", PROJECT_DIR "/LICENSE"},
         "romheader: " PROJECT_DIR "/LICENSE: offset 0x00 holds no ARM branch to the start-up "
         "code (and 5 more problems)"},
    };
    for (const RefusedLine &c : cases) {
        std::vector<std::string> arguments{c.program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string errors;
        EXPECT_EQ(test::runChild(arguments, &errors), host::USAGE_ERROR) << c.said;
        EXPECT_EQ(errors, std::string(c.said) + "\n");
    }
}

// What every program takes the same way: a flag given twice counts the last time, leading zeros
// count for nothing, "--" ends the flags, and --help before it prints the help.
TEST(Usage, EveryProgramReadsItsCommandLineAlike) {
    const std::vector<std::vector<std::string>> taken = {
        {RUNNER_PATH, "--png-every", "60", "DIR/a", "--png-every", "60", "DIR", "--frames", "5"},
        {RUNNER_PATH, "--frames", "0000000000000000000005"},
        {RUNNER_PATH, "--frames", "5", "--"},
    };
    const fs::path dir = test::freshFolder("usage");
    for (std::vector<std::string> arguments : taken) {
        for (std::string &word : arguments) {
            word = withFolder(word, dir);
        }
        std::string errors;
        int status = 0;
        const std::string said = standardOutputOf(arguments, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments[1] << ": " << said;
        EXPECT_EQ(said.rfind("5 frames; ", 0), 0u) << said;
    }
    for (const auto &[path, name] : PROGRAMS) {
        int status = 0;
        const std::string help =
            standardOutputOf({path, "--help", "--frames", "x", "--scale", ""}, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_NE(help.find("Usage: " + std::string(name)), std::string::npos) << name << help;
    }
}

} // namespace
