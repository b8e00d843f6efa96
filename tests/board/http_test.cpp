// The board's HTTP side that needs no server: Accept-Encoding read by the same table as the page's
// local server reads it, and a request's query.
#include "board/http.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

TEST(AcceptsGzip, ReadsTheHeaderByTheLocalServersTable) {
    std::ifstream file(std::string(FIXTURES_DIR) + "/accept-encoding.json");
    ASSERT_TRUE(file) << FIXTURES_DIR;
    const auto table = nlohmann::json::parse(file);
    ASSERT_GT(table.size(), 10U);
    for (const auto &row : table) {
        EXPECT_EQ(board::http::acceptsGzip(row[0].get<std::string>()), row[1].get<bool>())
            << row[0];
    }
}

TEST(Request, AQueryParameterIsItsFirstValueDecoded) {
    board::http::Request request;
    request.query = "around=Big+Fish%21&limit=5&limit=7&empty&a%3Db=c";
    EXPECT_EQ(request.param("around"), "Big Fish!");
    EXPECT_EQ(request.param("limit"), "5");
    EXPECT_EQ(request.param("empty"), "");
    EXPECT_EQ(request.param("a=b"), "c");
    EXPECT_EQ(request.param("none"), std::nullopt);
    request.headers = {{"host", "a"}, {"X-Forwarded-For", "1"}, {"x-forwarded-for", "2"}};
    EXPECT_EQ(request.count("HOST"), 1U);
    EXPECT_EQ(request.values("X-FORWARDED-FOR"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(request.value("Origin"), "");
}

} // namespace
