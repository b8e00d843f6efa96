// The world of one game: the player fish, bubbles, big and small fish, and the life count.
#pragma once

#include "platform/hardware.h"

struct Player {
    s32 row;
    s32 col;
    s32 oldRow; // where the image to erase lies
    s32 oldCol;
    s32 speed;
    s32 height;
    s32 width;
    u16 color;
    s32 bubbleTimer;
    s32 bfishTimer;
    s32 sfishTimer;
    s32 bfishDelay;
    s32 sfishDelay;
};

// A bubble, big fish or small fish. In play (active 1), out of play with its last image still on
// the screen (active 0, erased 0), or idle (active 0, erased 1).
struct Entity {
    s32 row;
    s32 col;
    s32 oldRow;
    s32 oldCol;
    s32 velocity; // added to row for a bubble, to col for a fish
    s32 height;
    s32 width;
    u16 color;
    s32 active;
    s32 erased;
};

extern Player player;
extern Entity bubbles[3];
extern Entity bfishes[2];
extern Entity sfishes[2];
extern s32 lives;

void initGame();
void updateGame();
void drawGame();

void initPlayer();
void updatePlayer();
void drawPlayer();

void initBubbles();
void spawnBubbles();
void updateBubble(Entity &bubble);
void drawBubble(Entity &bubble);

void initBfishes();
void spawnBfish();
void updateBfish(Entity &fish);
void drawBfish(Entity &fish);

void initSfishes();
void spawnSfish();
void updateSfish(Entity &fish);
void drawSfish(Entity &fish);
