// HTTP/1.1 for a server on the open internet, on Boost.Beast over Asio: a few threads serve every
// connection, so a client that is slow to send holds no thread; each request has a deadline, its
// headers a size and a count, each address a number of connections and the whole a number sized
// to the machine. A request is shown to the server twice: its headers alone, which it may refuse
// before a byte of the body is read (the connection is then closed, so that no body is ever read
// as a request), and then whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board::http {

struct Request {
    std::string method;
    std::string path;  // percent-decoded, without its query
    std::string query; // as sent, after the '?'
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peer; // the address the connection comes from

    // Header names are matched without regard to case.
    std::size_t count(std::string_view name) const;
    bool has(std::string_view name) const { return count(name) > 0; }
    // The first value, or "".
    std::string value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
    // The query's first value of `name`, decoded ('+' a space, %XX a byte).
    std::optional<std::string> param(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool close = false; // the connection is closed once this is sent

    void set(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

struct Limits {
    std::size_t headerBytes = 16 * 1024; // the request line and headers, together
    std::size_t headerLines = 100;
    std::size_t bodyBytes = 1024 * 1024;
    // From the first byte asked for to the last byte of the body; also how long a connection may
    // wait between requests, and an answer take to be sent.
    std::chrono::milliseconds deadline{10000};
    std::size_t perAddress = 32;     // open connections from one client (an IPv6 /64 is one)
    std::size_t connections = 0;     // open connections in all; 0: as many as the open files allow
    std::size_t threads = 0;         // 0: one a processor, 2 to 8
    std::set<std::string> unlimited; // canonical addresses with no cap of their own (a proxy)
};

struct Handlers {
    // With the headers alone (the body is empty): a refusal, or nothing to read the body.
    std::function<std::optional<Response>(const Request &)> admit;
    // With the whole request.
    std::function<Response(const Request &)> answer;
    // How the server words a refusal of its own (a request that is not HTTP the server takes).
    std::function<Response(int status, const std::string &why)> refusal;
};

// Whether an Accept-Encoding header takes gzip: named (or `*`, when gzip is not) with a weight
// above 0, names in any case; a weight that is not a plain number is passed over.
bool acceptsGzip(std::string_view header);
// Whether the client holds the answer tagged `tag` already: If-None-Match names it, or is *.
bool heldAlready(const Request &request, const std::string &tag);
// An ETag for bytes: the first half of their SHA-256, quoted.
std::string etagOf(std::string_view bytes);

class Listener {
  public:
    Listener(Limits limits, Handlers handlers);
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // false with why. Port 0 lets the system choose: port() says which.
    bool bind(const std::string &host, int port, std::string &error);
    int port() const;
    std::size_t connectionsAllowed() const;
    // Serves until stop(), from any thread.
    void run();
    void stop();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

} // namespace board::http
