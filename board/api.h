// What the board's API answers with, for the server and the API alike: JSON, and a refusal with
// why in one line.
#pragma once

#include "board/http.h"
#include "board/rules.h"

#include <nlohmann/json.hpp>

#include <string>

namespace board {

// A body bigger than a link of the most the board takes, its name and the JSON around them.
constexpr std::size_t MOST_BODY_BYTES = MOST_LINK_BYTES + 16 * 1024;

http::Response answer(int status, const nlohmann::json &body);
http::Response refuse(int status, const std::string &why);

} // namespace board
