// How many submissions one client may make: a bucket of tokens for each, refilled at a steady
// rate, in a table of bounded size that lets go of the client seen longest ago when a new one
// comes (never of all of them at once, which would let every client limited so far in again).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace board {

// Who stands behind an address, as the limits count clients: an IPv4 address alone, an IPv6
// address by its /64 (one subscriber's network, which holds billions of addresses), and an IPv4
// address written as IPv6 as that IPv4 address. Anything else stands for itself.
std::string clientOf(const std::string &address);

// An address in its one written form (2001:DB8::0:1 is 2001:db8::1), or "" for no address.
std::string canonicalAddress(const std::string &address);

// The client behind a request from `peer`: the peer itself, unless it is one of the `trusted`
// proxies (canonical addresses); then the right-most address of its X-Forwarded-For values (all
// of them, in order) that is not a trusted proxy. A value that is no address ends the search at
// the hop that gave it. Anyone else who sends X-Forwarded-For is taken for who it is.
std::string clientBehind(const std::string &peer, const std::vector<std::string> &forwardedFor,
                         const std::vector<std::string> &trusted);

class SubmissionLimits {
  public:
    explicit SubmissionLimits(double perMinute, std::size_t mostClients = 100000);
    // Seconds to wait, whole and at least 1, before a submission from `client` is taken at
    // `nowMs`; 0 when it is taken now, and a token spent.
    long waitBefore(const std::string &client, std::int64_t nowMs);
    std::size_t clients() const { return buckets_.size(); }

  private:
    struct Bucket {
        double tokens;
        std::int64_t atMs;
        std::list<std::string>::iterator seen; // its place in seen_
    };
    double perMinute_;
    std::size_t mostClients_;
    std::list<std::string> seen_; // the clients, the one seen last first
    std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace board
