// board-seed WHERE COUNT LINK: fills a board's database (a SQLite file or a postgresql://
// address) with COUNT made-up verified entries, each with LINK as its run, for measuring the
// board at its size; prints the name of the entry at the middle of the board.
#include "board/store.h"
#include "release.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: board-seed DATABASE COUNT LINK\n");
        return 2;
    }
    try {
        const auto db = board::Database::open(argv[1], 1);
        board::Store store(*db, BUBBLEFISH_VERSION);
        store.migrate();
        const std::string median = store.seedEntries("fastest-win", std::stoull(argv[2]), argv[3]);
        std::printf("%s\n", median.c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "board-seed: %s\n", error.what());
        return 1;
    }
    return 0;
}
