// The world: the player fish and its spawn timers, the bubbles, the big fish that cost a life
// and the small fish that give one. Every object erases its own last image in the water colour
// before it paints the new one; nothing clears the screen during play.
#include "world/game.h"

#include "drawing/myLib.h"
#include "main.h"

#include <cstdlib>

Player player;
Entity bubbles[3];
Entity bfishes[2];
Entity sfishes[2];
s32 lives;

namespace {

constexpr u16 WATER = 0x7FE0;
constexpr u16 ORANGE = 0x031F;
constexpr u16 BLACK = 0x0000;
constexpr u16 WHITE = 0x7FFF;

bool held(u16 key) {
    return (KEYINPUT & key) == 0;
}

// The first record of a kind that is out of play, or nullptr when all are in play.
template <std::size_t N> Entity *firstFree(Entity (&records)[N]) {
    for (Entity &record : records) {
        if (record.active == 0) {
            return &record;
        }
    }
    return nullptr;
}

// The player's tail, as offsets from its top-left corner, in painting order.
constexpr s32 TAIL[12][2] = {{-2, 3}, {-2, 4}, {-2, 5}, {-3, 3}, {-3, 4}, {-3, 5},
                             {-4, 2}, {-4, 3}, {-4, 4}, {-4, 5}, {-4, 6}, {-1, 4}};

IN_IWRAM ARM_CODE void paintTail(s32 col, s32 row, u16 color) {
#pragma GCC unroll 12
    for (const auto &pixel : TAIL) {
        setPixel(col + pixel[0], row + pixel[1], color);
    }
}

IN_IWRAM ARM_CODE void paintColumn(s32 col, s32 top, s32 bottom, u16 color) {
    for (s32 row = top; row <= bottom; ++row) {
        setPixel(col, row, color);
    }
}

// A big fish's tail: a pixel at its back, then three columns, the last one taller.
ARM_CODE [[gnu::always_inline]] inline void paintBfishTail(s32 x, s32 y, s32 w, u16 color) {
    paintColumn(x + w + 1, y + 6, y + 8, color);
    paintColumn(x + w + 2, y + 6, y + 8, color);
    setPixel(x + w, y + 7, color);
    paintColumn(x + w + 3, y + 5, y + 9, color);
}

// A small fish's tail: one column behind a pixel at its back.
ARM_CODE [[gnu::always_inline]] inline void paintSfishTail(s32 x, s32 y, s32 w, u16 color) {
    paintColumn(x + w + 1, y + 1, y + 3, color);
    setPixel(x + w, y + 2, color);
}

IN_IWRAM ARM_CODE void eraseBfishImage(const Entity &fish) {
    drawRect(fish.oldCol, fish.oldRow, fish.width, fish.height, WATER);
    paintBfishTail(fish.oldCol, fish.oldRow, fish.width, WATER);
}

IN_IWRAM ARM_CODE void paintBfishImage(const Entity &fish) {
    const s32 x = fish.col;
    const s32 y = fish.row;
    drawRect(x, y, fish.width, fish.height, fish.color);
    drawRect(x + 2, y + 2, 4, 4, WHITE);
    setPixel(x + 3, y + 3, BLACK);
    paintColumn(x, y + 8, y + 11, WATER);
    setPixel(x + 10, y + 6, BLACK);
    setPixel(x + 11, y + 7, BLACK);
    setPixel(x + 10, y + 8, BLACK);
    paintBfishTail(x, y, fish.width, fish.color);
}

IN_IWRAM ARM_CODE void eraseSfishImage(const Entity &fish) {
    drawRect(fish.oldCol, fish.oldRow, fish.width, fish.height, WATER);
    paintSfishTail(fish.oldCol, fish.oldRow, fish.width, WATER);
}

IN_IWRAM ARM_CODE void paintSfishImage(const Entity &fish) {
    drawRect(fish.col, fish.row, fish.width, fish.height, fish.color);
    setPixel(fish.col + 2, fish.row + 1, BLACK);
    paintSfishTail(fish.col, fish.row, fish.width, fish.color);
}

// A bubble is a square, erased and painted whole.
IN_IWRAM ARM_CODE void eraseBubbleImage(const Entity &bubble) {
    drawRect(bubble.oldCol, bubble.oldRow, bubble.width, bubble.height, WATER);
}

IN_IWRAM ARM_CODE void paintBubbleImage(const Entity &bubble) {
    drawRect(bubble.col, bubble.row, bubble.width, bubble.height, bubble.color);
}

bool touchesPlayer(const Entity &fish) {
    return collision(player.col, player.row, player.width, player.height, fish.col, fish.row,
                     fish.width, fish.height) != 0;
}

// What differs between big and small fish; everything else they do alike.
struct FishKind {
    Entity (&records)[2];
    s32 width;
    s32 height;
    u16 color;
    s32 firstRows; // a new game's fish start on row rand() % firstRows + firstTop
    s32 firstTop;
    s32 spawnTop; // a spawned fish starts on row rand() % 110 + spawnTop, at column spawnCol
    s32 spawnCol;
};

constexpr FishKind BIG_FISH{bfishes, 20, 15, 0x7C00, 110, 10, 0, 210};
constexpr FishKind SMALL_FISH{sfishes, 8, 5, 0x7C1F, 100, 20, 10, 220};

// Two random draws a fish, column then row, in record order.
void initFishes(const FishKind &kind) {
    for (Entity &fish : kind.records) {
        fish.erased = 0;
        fish.width = kind.width;
        fish.height = kind.height;
        fish.active = 1;
        fish.col = fish.oldCol = std::rand() % 130 + 10;
        fish.row = fish.oldRow = std::rand() % kind.firstRows + kind.firstTop;
        fish.velocity = -1;
        fish.color = kind.color;
    }
}

// A spawn that finds no free record draws no random number.
void spawnFish(const FishKind &kind) {
    Entity *fish = firstFree(kind.records);
    if (fish == nullptr) {
        return;
    }
    fish->active = 1;
    fish->row = std::rand() % 110 + kind.spawnTop;
    fish->col = kind.spawnCol;
    fish->erased = 0;
}

// A fish in play moves one column left; one that was at column 0 or less leaves play as it
// moves, and can still touch the player in that step. False for a fish out of play.
bool swim(Entity &fish) {
    if (fish.active == 0) {
        return false;
    }
    if (fish.col <= 0) {
        fish.active = 0;
    }
    fish.col += fish.velocity;
    return true;
}

// A bubble, big fish or small fish in play: the last image erased and the new one painted. Just
// out of play: the last image erased, once. The position is written down either way.
template <void (*Erase)(const Entity &), void (*Paint)(const Entity &)>
[[gnu::always_inline]] inline void drawObject(Entity &object) {
    if (object.active == 1) {
        Erase(object);
        Paint(object);
    } else if (object.erased == 0) {
        Erase(object);
        object.erased = 1;
    }
    object.oldRow = object.row;
    object.oldCol = object.col;
}

} // namespace

// Ten random draws, always in this order: the two fish delays, then column and row of big fish
// 0 and 1, then of small fish 0 and 1.
void initGame() {
    initPlayer();
    initBubbles();
    initBfishes();
    initSfishes();
    lives = 3;
}

// The player moves first, so whatever its timers spawn moves, and is tested, in the same step.
// Kept out of line, as drawGame and fillScreen are, so its cycles can be measured on the console.
[[gnu::noinline]] void updateGame() {
    updatePlayer();
    for (Entity &bubble : bubbles) {
        updateBubble(bubble);
    }
    for (Entity &fish : bfishes) {
        updateBfish(fish);
    }
    for (Entity &fish : sfishes) {
        if (fish.active != 0) {
            updateSfish(fish);
        }
    }
}

// Later objects paint over earlier ones, erases included: a bubble's or fish's erase can cut into
// the player for one frame, until the player is painted again.
[[gnu::noinline]] IN_IWRAM ARM_CODE void drawGame() {
    drawPlayer();
    for (Entity &bubble : bubbles) {
        drawBubble(bubble);
    }
    for (Entity &fish : bfishes) {
        drawBfish(fish);
    }
    for (Entity &fish : sfishes) {
        drawSfish(fish);
    }
}

void initPlayer() {
    player.row = 80;
    player.col = 40;
    player.oldRow = 80;
    player.oldCol = 40;
    player.speed = 1;
    player.height = 10;
    player.width = 15;
    player.color = ORANGE;
    player.bubbleTimer = 40;
    player.bfishTimer = 40;
    player.sfishTimer = 40;
    player.bfishDelay = std::rand() % 100 + 70;
    player.sfishDelay = std::rand() % 100 + 70;
}

// UP wins over DOWN; each key is read from the register at the moment it is tested. A timer
// restarts, and a fish delay is drawn anew, whether or not its spawn found a free record.
void updatePlayer() {
    if (held(KEY_UP) && player.row >= player.speed) {
        player.row -= player.speed;
    } else if (held(KEY_DOWN) && player.row + player.height <= SCREEN_HEIGHT - player.speed) {
        player.row += player.speed;
    }
    if (player.bubbleTimer > 29) {
        spawnBubbles();
        player.bubbleTimer = 0;
    }
    if (player.bfishTimer >= player.bfishDelay) {
        spawnBfish();
        player.bfishTimer = 0;
        player.bfishDelay = std::rand() % 100;
    }
    if (player.sfishTimer >= player.sfishDelay) {
        spawnSfish();
        player.sfishTimer = 0;
        player.sfishDelay = std::rand() % 100;
    }
    ++player.bubbleTimer;
    ++player.bfishTimer;
    ++player.sfishTimer;
}

IN_IWRAM ARM_CODE void drawPlayer() {
    drawRect(player.oldCol, player.oldRow, player.width, player.height, WATER);
    paintTail(player.oldCol, player.oldRow, WATER);

    const s32 x = player.col;
    const s32 y = player.row;
    drawRect(x, y, player.width, player.height, player.color);
    setPixel(x + 6, y + 3, BLACK);
    setPixel(x + 5, y + 4, BLACK);
    setPixel(x + 6, y + 5, BLACK);
    setPixel(x + 11, y + 2, BLACK);
    paintTail(x, y, player.color);
    setPixel(x + player.width - 1, y + 5, WATER);

    player.oldRow = player.row;
    player.oldCol = player.col;
}

// The bubbles' erased flags are left as the last game left them.
void initBubbles() {
    for (Entity &bubble : bubbles) {
        bubble.active = 0;
        bubble.height = 3;
        bubble.width = 3;
        bubble.col = 0;
        bubble.oldCol = player.col;
        bubble.row = -3;
        bubble.oldRow = player.row;
        bubble.velocity = -1;
        bubble.color = WHITE;
    }
}

// Just in front of the player's mouth, one column clear of its body.
void spawnBubbles() {
    Entity *bubble = firstFree(bubbles);
    if (bubble == nullptr) {
        return;
    }
    bubble->row = player.row + 4;
    bubble->col = player.col + player.width + bubble->width / 2;
    bubble->active = 1;
    bubble->erased = 0;
}

// A bubble rises until its top row is above the screen, and leaves play the step after.
void updateBubble(Entity &bubble) {
    if (bubble.active != 1) {
        return;
    }
    if (bubble.row < 0) {
        bubble.active = 0;
    } else {
        bubble.row += bubble.velocity;
    }
}

IN_IWRAM ARM_CODE void drawBubble(Entity &bubble) {
    drawObject<eraseBubbleImage, paintBubbleImage>(bubble);
}

void initBfishes() {
    initFishes(BIG_FISH);
}

void spawnBfish() {
    spawnFish(BIG_FISH);
}

// A touch erases the icon of the current count; there is no lower bound on the count.
void updateBfish(Entity &fish) {
    if (!swim(fish) || !touchesPlayer(fish)) {
        return;
    }
    drawLife(lives, WATER);
    --lives;
    fish.active = 0;
}

IN_IWRAM ARM_CODE void drawBfish(Entity &fish) {
    drawObject<eraseBfishImage, paintBfishImage>(fish);
}

void initSfishes() {
    initFishes(SMALL_FISH);
}

void spawnSfish() {
    spawnFish(SMALL_FISH);
}

// Only a press of A made while the fish touches the player eats it; holding A does nothing. The
// icon of the new count is painted, so the icons always show the count from 1 to 4 (a count of 1
// can come back this way after big fish took it to 0 earlier in the same step).
void updateSfish(Entity &fish) {
    if (!swim(fish) || !newlyPressed(KEY_A, oldButtons, buttons) || !touchesPlayer(fish)) {
        return;
    }
    ++lives;
    drawLife(lives, ORANGE);
    fish.active = 0;
}

IN_IWRAM ARM_CODE void drawSfish(Entity &fish) {
    drawObject<eraseSfishImage, paintSfishImage>(fish);
}
