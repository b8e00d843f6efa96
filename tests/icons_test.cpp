// The web page's home-screen icons are kept in the source (the web build cannot run a host
// program): they must be the very fish that bubblefish-icon draws from the game today.
#include "host/png.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

TEST(PageIcons, AreTheFishTheGameDraws) {
    const std::string folder = test::freshFolder("icons");
    std::string errors;
    ASSERT_EQ(test::runChild({ICON_PATH, folder}, &errors), 0) << errors;
    for (const char *size : {"192", "512"}) {
        const std::string name = std::string("bubblefish-") + size + ".png";
        std::vector<u16> kept;
        std::vector<u16> drawn;
        int keptWidth = 0;
        int keptHeight = 0;
        int drawnWidth = 0;
        int drawnHeight = 0;
        std::string error;
        ASSERT_TRUE(
            host::readPng(std::string(PAGE_ICONS) + "/" + name, kept, keptWidth, keptHeight, error))
            << error;
        ASSERT_TRUE(host::readPng(folder + "/" + name, drawn, drawnWidth, drawnHeight, error))
            << error;
        EXPECT_EQ(keptWidth, drawnWidth) << name;
        EXPECT_EQ(keptHeight, drawnHeight) << name;
        EXPECT_TRUE(kept == drawn) << "web/icons/" << name << " is not the fish bubblefish-icon "
                                   << "draws now (" << folder << "/" << name << ")";
    }
}

} // namespace
