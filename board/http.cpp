/*
 * Serves HTTP/1.1 on asynchronous sockets, with a few threads running one io_context. Listener
 * keeps limits and handlers in a shared State; after bind succeeds, run starts State::accept,
 * which counts a new socket against a total and a per-client cap and makes it a Connection or
 * sends a short 429. A Connection then goes round: read the headers, let the handlers admit them,
 * read the body, answer, and read the next headers or end. Its destructor gives its place back
 * under the mutex accept counts with. The small functions before it read header lines, query
 * strings and the lists inside headers.
 */
#include "board/http.h"

#include "host/digest.h"

#include "board/limits.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/resource.h>
#include <thread>

namespace board::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// No copy: the view is good only as long as the Beast message it points into.
std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

// Header names match whatever their case. The lengths are compared first, as strncasecmp alone
// would take a name for equal to a longer one that starts with it.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes once, left to right: "%2F" is 2 * 16 + 15 = 47, a slash, and "%2541" becomes "%41", not
// "A". A percent sign without two hex digits after it, as in "100%" or "%4g", stays as it is. Only
// query strings read a plus as a space; in a path it is a plus.
std::string decoded(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
            hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else if (plusIsSpace && text[i] == '+') {
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Open connections one less than the process may have files, less those the server keeps for
// its database, its runners' pipes and its page; at most 4,096.
std::size_t connectionsTheMachineAllows() {
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege, and reads it back, since
    // the raise can fail.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    const std::size_t open =
        files.rlim_cur == RLIM_INFINITY ? 4096 + 256 : static_cast<std::size_t>(files.rlim_cur);
    // 256 files are kept back: a limit of 1,024 gives 768 connections. The comparison comes before
    // the subtraction because the numbers are unsigned, and 200 - 256 would wrap to a huge one.
    // Small limits still give 16.
    return std::clamp<std::size_t>(open > 256 ? open - 256 : 16, 16, 4096);
}

} // namespace

std::size_t Request::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        headers.begin(), headers.end(), [&](const auto &h) { return sameName(h.first, name); }));
}

// The first line of that name wins, and a missing header looks the same as an empty one; count()
// tells them apart.
std::string Request::value(std::string_view name) const {
    for (const auto &[key, value] : headers) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return "";
}

std::vector<std::string> Request::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto &[key, value] : headers) {
        if (sameName(key, name)) {
            found.push_back(value);
        }
    }
    return found;
}

// The first pair of that name wins. For "a=1&b&c=x=y", a is "1", b is an empty string, c is "x=y"
// and d is nothing. Pairs are split before they are decoded, so "%26" and "%3D" inside a value
// don't cut it.
std::optional<std::string> Request::param(std::string_view name) const {
    std::size_t at = 0;
    while (at <= query.size()) {
        // Without another '&' the pair runs to the end, and at then becomes size + 1, which ends
        // the loop.
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string_view pair = std::string_view(query).substr(at, end - at);
        at = end + 1;
        const std::size_t equals = pair.find('=');
        if (decoded(pair.substr(0, equals), true) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : decoded(pair.substr(equals + 1), true);
        }
    }
    return std::nullopt;
}

// A plain search is enough for a list of tags and for weak ones written W/"...", because the tag
// carries its quotes, as etagOf returns it, and so can't match a part of a longer one.
bool heldAlready(const Request &request, const std::string &tag) {
    const std::string held = request.value("If-None-Match");
    return !held.empty() && (held.find(tag) != std::string::npos || held == "*");
}

std::string etagOf(std::string_view bytes) {
    // Half of the SHA-256, 128 bits, in the quotes HTTP wants around a tag. The same bytes give
    // the same tag, also after a restart.
    return "\"" + host::sha256Hex(bytes).substr(0, 32) + "\"";
}

// Reads an Accept-Encoding list. "gzip" and "br, *;q=0.5" are yes; "gzip;q=0, *" is no, as gzip's
// own weight counts before the star's; an empty header is no.
bool acceptsGzip(std::string_view header) {
    std::optional<double> gzip;
    std::optional<double> any;
    std::size_t at = 0;
    while (at <= header.size()) {
        const std::size_t end = std::min(header.find(',', at), header.size());
        const std::string_view item = header.substr(at, end - at);
        at = end + 1;
        std::size_t from = 0;
        std::string name;
        double weight = 1;
        // The first part between semicolons is the coding's name, the later ones its parameters. A
        // coding without a weight has 1.
        for (bool first = true; from <= item.size(); first = false) {
            const std::size_t semicolon = std::min(item.find(';', from), item.size());
            std::string part(item.substr(from, semicolon - from));
            from = semicolon + 1;
            part.erase(0, part.find_first_not_of(" \t"));
            part.erase(part.find_last_not_of(" \t") + 1);
            std::transform(part.begin(), part.end(), part.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (first) {
                name = part;
            } else if (part.size() > 2 && part.rfind("q=", 0) == 0 &&
                       part.find_first_not_of("0123456789.", 2) == std::string::npos) {
                // A plain number, or (of more than one point) none: no weight.
                char *stop = nullptr;
                // Only digits and points get here, so strtod can't read "inf" or an exponent.
                // "0.5" is read to its end; "1.2.3" stops at the second point and counts as 0.
                const double value = std::strtod(part.c_str() + 2, &stop);
                weight = *stop == '\0' ? value : 0;
            }
        }
        if (name == "gzip") {
            gzip = weight;
        } else if (name == "*") {
            any = weight;
        }
    }
    const std::optional<double> weight = gzip ? gzip : any;
    return weight && *weight > 0;
}

// What the listener, its threads and its connections share, each holding it by shared_ptr. The
// mutex guards perClient and open, which change on several threads; limits and handlers are set
// before run and only read afterwards.
struct Listener::State : std::enable_shared_from_this<Listener::State> {
    Limits limits;
    Handlers handlers;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io}; // after the process ran out of files, before accepting again
    std::mutex mutex;
    std::map<std::string, std::size_t> perClient; // open connections of each capped client
    std::size_t open = 0;
    std::atomic<bool> stopped{false};
    std::vector<std::thread> threads;

    void accept();
};

namespace {

using State = Listener::State;

// One connection, its requests one after another (a pipelined request waits in the buffer for
// the one before it to be answered).
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Made only after accept has counted it in open and, when client isn't empty, in perClient;
    // the destructor takes back exactly that. The buffer holds 4,096 bytes more than the headers
    // may have.
    Connection(std::shared_ptr<State> state, tcp::socket socket, std::string address,
               std::string client)
        : state_(std::move(state)), stream_(std::move(socket)),
          buffer_(state_->limits.headerBytes + 4096), address_(std::move(address)),
          client_(std::move(client)) {}

    // Runs when the last pending callback lets go of its shared pointer, so however a connection
    // ends, its place is given back once. A client's entry goes with its last connection, which
    // keeps the map to clients now connected.
    ~Connection() {
        std::lock_guard lock(state_->mutex);
        --state_->open;
        if (!client_.empty()) {
            const auto found = state_->perClient.find(client_);
            if (found != state_->perClient.end() && --found->second == 0) {
                state_->perClient.erase(found);
            }
        }
    }

    // Apart from the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    void start() { readHeader(); }

  private:
    void readHeader() {
        // A parser reads one message, so each request gets a new one. buffer_ is kept, since it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_->limits.headerBytes));
        // The body's size is judged with the headers, by the server; the limit is set once it
        // is admitted. (No limit at all, boost::none, is taken by Beast 1.74 for a limit of 0.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        // One deadline for the wait between requests, the headers and the body together, so a
        // client sending a byte now and then can't stretch it.
        stream_.expires_after(state_->limits.deadline);
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code error, std::size_t) {
                                     self->onHeader(error);
                                 });
    }

    void onHeader(beast::error_code error) {
        // Size and Content-Length are looked at before the general test below, which would also
        // catch them but with a vaguer answer.
        if (error == bhttp::error::header_limit || error == bhttp::error::buffer_overflow) {
            refuse(431, "the request's headers are larger than the board takes (" +
                            std::to_string(state_->limits.headerBytes / 1024) + " KB at most)");
            return;
        }
        if (error == bhttp::error::bad_content_length) {
            refuse(400, "Content-Length is not one number");
            return;
        }
        // Parse errors share Beast's HTTP category; timeouts and socket errors have others. The
        // two exceptions in that category mean the client closed, before a request or within one,
        // and fall through to the plain close.
        if (error &&
            error.category() == bhttp::make_error_code(bhttp::error::end_of_stream).category() &&
            error != bhttp::error::end_of_stream && error != bhttp::error::partial_message) {
            refuse(400, "the request is not HTTP/1.1 the board can read");
            return;
        }
        if (error) {
            // Closed, out of time or broken, between requests or within one: nothing to answer.
            close();
            return;
        }
        const auto &header = parser_->get();
        request_ = Request{};
        request_.method = std::string(header.method_string());
        const std::string_view target = view(header.target());
        const std::size_t mark = target.find('?');
        // Split at the first raw '?', and only then decoded, so "/a%3Fb?x=1" has the path "/a?b"
        // and the query "x=1". The query stays encoded, as param() decodes it pair by pair.
        request_.path = decoded(target.substr(0, mark), false);
        if (mark != std::string_view::npos) {
            request_.query = std::string(target.substr(mark + 1));
        }
        // Copied line by line, repeated names too, so that count() and values() see each of them.
        for (const auto &field : header) {
            request_.headers.emplace_back(std::string(field.name_string()),
                                          std::string(field.value()));
        }
        request_.peer = address_;
        if (request_.headers.size() > state_->limits.headerLines) {
            refuse(431, "the request has more headers than the board takes (" +
                            std::to_string(state_->limits.headerLines) + " at most)");
            return;
        }
        // Two lines are refused even when they agree.
        if (request_.count("Content-Length") > 1) {
            refuse(400, "Content-Length is not one number");
            return;
        }
        std::optional<Response> refusal;
        try {
            // Judged on the headers alone, before any of the body is asked for. Nothing returned
            // means go on; a Response is the refusal to send. A throw becomes a 503, its details
            // going to stderr and not to the client.
            refusal = state_->handlers.admit(request_);
        } catch (const std::exception &thrown) {
            std::fprintf(stderr, "bubblefish-board: %s\n", thrown.what());
            refusal = state_->handlers.refusal(503, "the board cannot answer now; try again soon");
        }
        if (refusal) {
            // Neither the body nor anything after it is read: the connection ends here.
            refusal->close = true;
            send(std::move(*refusal));
            return;
        }
        // The request has no body, so there is nothing to wait for.
        if (parser_->is_done()) {
            answer();
            return;
        }
        // Set before reading on, in place of the open limit the headers were read with.
        parser_->body_limit(state_->limits.bodyBytes);
        // Such a client holds its body back until it is told to go on. As this comes after admit,
        // a refused one never has to send it. The interim answer is a member because the write
        // needs it until it completes.
        if (sameName(view(header[bhttp::field::expect]), "100-continue")) {
            continuing_.emplace(bhttp::status::continue_, 11);
            bhttp::async_write(stream_, *continuing_,
                               [self = shared_from_this()](beast::error_code error, std::size_t) {
                                   if (error) {
                                       self->close();
                                       return;
                                   }
                                   self->readBody();
                               });
            return;
        }
        readBody();
    }

    void readBody() {
        // Within the same deadline as the headers.
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error == bhttp::error::body_limit) {
                                  self->refuse(413, "the body is larger than the board takes");
                              } else if (error) {
                                  self->close();
                              } else {
                                  self->answer();
                              }
                          });
    }

    void answer() {
        // Moved, not copied; the parser is still asked for keep_alive below, which depends on the
        // headers only.
        request_.body = std::move(parser_->get().body());
        Response response;
        try {
            // Runs on one of the listener's own threads and holds it until the answer is there, so
            // slow work here leaves fewer threads for other connections.
            response = state_->handlers.answer(request_);
        } catch (const std::exception &thrown) {
            std::fprintf(stderr, "bubblefish-board: %s\n", thrown.what());
            response = state_->handlers.refusal(503, "the board cannot answer now; try again soon");
        }
        // Either side can end the connection: the handler through close, the client through
        // "Connection: close" or by speaking HTTP/1.0 without keep-alive.
        response.close = response.close || !parser_->get().keep_alive();
        send(std::move(response));
    }

    void refuse(int status, const std::string &why) {
        Response response = state_->handlers.refusal(status, why);
        // After a request that couldn't be read to its end, nobody knows where the next one
        // starts, so the connection can't be used again.
        response.close = true;
        send(std::move(response));
    }

    void send(Response response) {
        const bool head = request_.method == "HEAD";
        // out_ is a member because the write goes on after this method returns.
        out_ = {};
        out_.version(11);
        out_.result(static_cast<unsigned>(response.status));
        for (auto &[name, value] : response.headers) {
            // insert adds a line even when the name is there already, so repeated headers such as
            // Set-Cookie all go out.
            out_.insert(name, value);
        }
        // A HEAD request gets the length a GET would have, without the body. 204 and 304 have no
        // body, so no length is set.
        if (response.status != 304 && response.status != 204) {
            out_.content_length(response.body.size());
        }
        if (!head) {
            out_.body() = std::move(response.body);
        }
        out_.keep_alive(!response.close);
        const bool close = response.close;
        // Writing gets a deadline of its own, not what reading and the handler left over.
        stream_.expires_after(state_->limits.deadline);
        bhttp::async_write(
            stream_, out_,
            [self = shared_from_this(), close](beast::error_code error, std::size_t) {
                if (error) {
                    self->close();
                } else if (close) {
                    self->linger();
                } else {
                    // Back to the start for the next request; bytes of it already in buffer_ are
                    // read first.
                    self->readHeader();
                }
            });
    }

    // After an answer that ends the connection: no more is sent, and what the client still sends
    // (the body of a refused request, the rest of a header bomb) is read and dropped until it
    // closes its side, for five seconds at most, or two of silence: closing with data unread
    // would reset the connection, and the client might never read the answer.
    void linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        lingerUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        drain();
    }

    void drain() {
        const auto left = lingerUntil_ - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            close();
            return;
        }
        // Every read gets two seconds, but never past the end linger set: with half a second left,
        // the wait is half a second. Running out of time arrives as an error and closes.
        stream_.expires_after(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::seconds(2)));
        stream_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    if (error) {
                                        self->close();
                                    } else {
                                        self->drain();
                                    }
                                });
    }

    void close() {
        beast::error_code ignored;
        // Pending operations end with an error, and the object goes when their callbacks have let
        // go of it.
        stream_.socket().close(ignored);
    }

    std::shared_ptr<State> state_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<bhttp::response<bhttp::empty_body>> continuing_;
    bhttp::response<bhttp::string_body> out_;
    Request request_;
    std::string address_;
    std::string client_; // empty for an address with no cap of its own
    std::array<char, 16 * 1024> scratch_{};
    std::chrono::steady_clock::time_point lingerUntil_;
};

} // namespace

void State::accept() {
    // Only one accept waits at a time. Each socket gets its own strand, so the callbacks of one
    // connection don't run at once although several threads serve the io_context, and Connection
    // needs no lock of its own.
    acceptor.async_accept(
        asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
            if (stopped) {
                return;
            }
            if (error) {
                // Out of files, most likely: wait a moment for some to close.
                pause.expires_after(std::chrono::milliseconds(50));
                pause.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            beast::error_code unknown;
            // Fails when the client has already gone; the address is then empty.
            const auto peer = socket.remote_endpoint(unknown);
            std::string address = unknown ? "" : peer.address().to_string();
            // A socket that takes both IPv4 and IPv6 shows an IPv4 client as a mapped IPv6
            // address. It is written back as IPv4, so the client has one name whichever way it
            // came in.
            if (peer.address().is_v6() && peer.address().to_v6().is_v4_mapped()) {
                address = peer.address().to_v6().to_v4().to_string();
            }
            const bool capped = limits.unlimited.count(canonicalAddress(address)) == 0;
            const std::string client = capped ? clientOf(address) : "";
            const char *refused = nullptr;
            {
                // Checking and counting happen under one lock, as connections ending on other
                // threads change the same numbers. The total is checked first, then the client's
                // share.
                std::lock_guard lock(mutex);
                if (open >= limits.connections) {
                    refused = "the board has as many connections as it takes: try again soon";
                } else if (capped && perClient[client] >= limits.perAddress) {
                    refused = "too many connections from this address: close some and try again";
                } else {
                    ++open;
                    if (capped) {
                        ++perClient[client];
                    }
                }
                // Looking a client up with [] adds it with a count of 0. That entry is taken out
                // again, or refused clients would pile up in the map.
                if (refused != nullptr && capped && perClient[client] == 0) {
                    perClient.erase(client);
                }
            }
            if (refused == nullptr) {
                std::make_shared<Connection>(shared_from_this(), std::move(socket), address, client)
                    ->start();
            } else {
                // Told so in what a fresh socket takes at once, and closed with nothing read.
                const Response refusal = handlers.refusal(429, refused);
                std::string text = "HTTP/1.1 429 Too Many Requests\r\nConnection: close\r\n"
                                   "Retry-After: 1\r\nContent-Length: " +
                                   std::to_string(refusal.body.size()) + "\r\n";
                for (const auto &[name, value] : refusal.headers) {
                    text.append(name).append(": ").append(value).append("\r\n");
                }
                text.append("\r\n").append(refusal.body);
                // Non-blocking, so a client that doesn't read can't hold up the accepting of
                // others. Whatever doesn't fit at once is dropped, and errors are ignored, as the
                // socket is closed either way.
                socket.non_blocking(true, unknown);
                socket.write_some(asio::buffer(text), unknown);
                socket.shutdown(tcp::socket::shutdown_send, unknown);
                socket.close(unknown);
            }
            // Asked for only after this socket is dealt with, whether taken or refused; without it
            // the board would take no more connections.
            accept();
        });
}

// A limit of 0 means choose one here. The thread count follows the processors, from 2 to 8;
// hardware_concurrency may answer 0 when it doesn't know, and that becomes 2.
Listener::Listener(Limits limits, Handlers handlers) : state_(std::make_shared<State>()) {
    if (limits.connections == 0) {
        limits.connections = connectionsTheMachineAllows();
    }
    if (limits.threads == 0) {
        limits.threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
    }
    state_->limits = std::move(limits);
    state_->handlers = std::move(handlers);
}

Listener::~Listener() {
    stop();
}

// Returns false with the reason in error, and leaves error alone when it succeeds. Port 0 lets the
// system pick a free port, which port() then tells.
bool Listener::bind(const std::string &host, int port, std::string &error) {
    beast::error_code failed;
    tcp::resolver resolver(state_->io);
    const auto found =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, failed);
    const std::string where = port == 0 ? host : host + ":" + std::to_string(port);
    if (failed || found.empty()) {
        error = "cannot listen on " + where + " (not this machine's address)";
        return false;
    }
    tcp::acceptor &acceptor = state_->acceptor;
    // Only the first address the host resolves to is listened on.
    const tcp::endpoint endpoint = found.begin()->endpoint();
    // Each step runs only if the one before it worked, so failed keeps the first error and one
    // place below handles them all.
    acceptor.open(endpoint.protocol(), failed);
    // SO_REUSEADDR alone, so that a board started again binds at once past the last one's
    // closing connections; never SO_REUSEPORT, with which a second board on a port already in use
    // would start and take half of the first one's connections.
    if (!failed) {
        acceptor.set_option(asio::socket_base::reuse_address(true), failed);
    }
    if (!failed) {
        acceptor.bind(endpoint, failed);
    }
    if (!failed) {
        acceptor.listen(asio::socket_base::max_listen_connections, failed);
    }
    if (failed) {
        beast::error_code ignored;
        // Closed so that bind can be called again; an acceptor still open would refuse to be
        // opened.
        acceptor.close(ignored);
        error = "cannot listen on " + where + " (in use, or not this machine's address)";
        return false;
    }
    return true;
}

// Asks the socket, not the settings, so it is the real port after a bind to 0. Without a bound
// socket it is 0.
int Listener::port() const {
    beast::error_code ignored;
    return state_->acceptor.local_endpoint(ignored).port();
}

std::size_t Listener::connectionsAllowed() const {
    return state_->limits.connections;
}

// Blocks until stop. The calling thread serves too, so a limit of 4 starts three more. accept
// comes first because io.run returns at once when it has nothing to wait for.
void Listener::run() {
    state_->accept();
    for (std::size_t i = 1; i < state_->limits.threads; ++i) {
        state_->threads.emplace_back([state = state_] { state->io.run(); });
    }
    state_->io.run();
}

void Listener::stop() {
    // Only the first call does the work; a later one, such as the destructor's, returns at once.
    if (state_->stopped.exchange(true)) {
        return;
    }
    state_->io.stop();
    for (std::thread &thread : state_->threads) {
        // A handler may call stop from one of these threads, and a thread can't join itself. The
        // thread that called run isn't in the list and isn't waited for.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        }
    }
}

} // namespace board::http
