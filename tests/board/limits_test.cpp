// The board's submission limits: a steady rate for each client, a table of bounded size that lets
// go of the client seen longest ago, and clients counted by who stands behind an address.
#include "board/limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SubmissionLimits, FourAMinuteTakeFourThenSayWhenTheNextIsTaken) {
    board::SubmissionLimits limits(4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(limits.waitBefore("192.0.2.1", 1000), 0);
    }
    // A token a quarter of a minute: the fifth waits for it, in whole seconds.
    EXPECT_EQ(limits.waitBefore("192.0.2.1", 1000), 15);
    EXPECT_EQ(limits.waitBefore("192.0.2.1", 1000 + 14500), 1);
    EXPECT_EQ(limits.waitBefore("192.0.2.1", 1000 + 15000), 0);
    EXPECT_EQ(limits.waitBefore("192.0.2.2", 1000), 0) << "another client has its own";
}

// Past the table's size the client seen longest ago goes, one at a time: a client limited a
// moment ago, among 100,002 others, is still limited.
TEST(SubmissionLimits, AFullTableLetsGoOfTheClientSeenLongestAgoOnly) {
    board::SubmissionLimits limits(1, 100000);
    const std::string limited = "198.51.100.7";
    EXPECT_EQ(limits.waitBefore(limited, 0), 0);
    for (int i = 0; i < 100002; ++i) {
        EXPECT_EQ(limits.waitBefore("10." + std::to_string(i / 65536) + "." +
                                        std::to_string(i / 256 % 256) + "." +
                                        std::to_string(i % 256),
                                    0),
                  0);
        if (i % 1000 == 0) {
            ASSERT_GT(limits.waitBefore(limited, 0), 0) << "after " << i << " other clients";
        }
        ASSERT_LE(limits.clients(), 100000u);
    }
    EXPECT_GT(limits.waitBefore(limited, 0), 0);
    // The clients seen longest ago were let go: the first of the others is new again.
    EXPECT_EQ(limits.waitBefore("10.0.0.1", 0), 0);
}

TEST(SubmissionLimits, ClientsAreIPv4AddressesAndIPv6Networks) {
    struct Case {
        const char *address;
        const char *client;
    };
    for (const Case &c :
         {Case{"192.0.2.1", "192.0.2.1"}, Case{"2001:db8:1:2::1", "2001:db8:1:2::/64"},
          Case{"2001:db8:1:2:ffff:ffff:ffff:9", "2001:db8:1:2::/64"},
          Case{"2001:db8:1:3::1", "2001:db8:1:3::/64"}, Case{"::ffff:127.0.0.1", "127.0.0.1"},
          Case{"::1", "::/64"}, Case{"not an address", "not an address"}}) {
        EXPECT_EQ(board::clientOf(c.address), c.client) << c.address;
    }
    board::SubmissionLimits limits(1);
    EXPECT_EQ(limits.waitBefore(board::clientOf("2001:db8:1:2::1"), 0), 0);
    EXPECT_GT(limits.waitBefore(board::clientOf("2001:db8:1:2::abcd"), 0), 0)
        << "the same /64 is the same client";
    EXPECT_EQ(limits.waitBefore(board::clientOf("2001:db8:1:3::1"), 0), 0);
}

// Behind a trusted proxy the client is the right-most forwarded address that is not a trusted
// proxy; anyone else's X-Forwarded-For counts for nothing.
TEST(SubmissionLimits, ATrustedProxyNamesTheClientAndNoOneElseDoes) {
    const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.2"};
    struct Case {
        const char *peer;
        std::vector<std::string> forwardedFor;
        const char *client;
    };
    const Case cases[] = {
        {"127.0.0.1", {"203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {}, "127.0.0.1"},
        // What the client wrote itself is left of what the proxies added.
        {"127.0.0.1", {"198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {"203.0.113.9, 10.0.0.2"}, "203.0.113.9"},
        {"127.0.0.1", {"198.51.100.1", "203.0.113.9"}, "203.0.113.9"},
        {"127.0.0.1", {"2001:DB8:1:2::7"}, "2001:db8:1:2::/64"},
        // A value that is no address stops at the hop that gave it.
        {"127.0.0.1", {"nonsense, 10.0.0.2"}, "10.0.0.2"},
        {"127.0.0.1", {"203.0.113.9, "}, "127.0.0.1"},
        // From an untrusted peer, its own address.
        {"127.0.0.2", {"203.0.113.9"}, "127.0.0.2"},
        {"::ffff:127.0.0.2", {"203.0.113.9"}, "127.0.0.2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(board::clientBehind(c.peer, c.forwardedFor, trusted), c.client)
            << c.peer << " forwarding " << ::testing::PrintToString(c.forwardedFor);
    }
    EXPECT_EQ(board::canonicalAddress("2001:DB8:0:0::1"), "2001:db8::1");
    EXPECT_EQ(board::canonicalAddress("localhost"), "");
}

} // namespace
