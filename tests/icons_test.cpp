// The web page's home-screen icons are kept in the source (the web build cannot run a host
// program): they must be the very fish that bubblefish-icon draws from the game today.
#include "host/files/png.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

struct Picture {
    std::vector<u16> pixels;
    int width = 0;
    int height = 0;
};

Picture readPicture(const std::string &path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(host::readPng(path, picture.pixels, picture.width, picture.height, error)) << error;
    return picture;
}

TEST(PageIcons, AreTheFishTheGameDraws) {
    const std::string folder = test::freshFolder("icons");
    std::string errors;
    ASSERT_EQ(test::runChild({ICON_PATH, folder}, &errors), 0) << errors;
    for (const char *name : {"bubblefish-192.png", "bubblefish-512.png"}) {
        std::string keptPath = PAGE_ICONS;
        keptPath += '/';
        keptPath += name;
        std::string drawnPath = folder;
        drawnPath += '/';
        drawnPath += name;
        const Picture kept = readPicture(keptPath);
        const Picture drawn = readPicture(drawnPath);
        EXPECT_EQ(kept.width, drawn.width) << name;
        EXPECT_EQ(kept.height, drawn.height) << name;
        EXPECT_TRUE(kept.pixels == drawn.pixels)
            << keptPath << " is not the fish bubblefish-icon draws now (" << drawnPath << ")";
    }
}

} // namespace
