#include "board/limits.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>

namespace board {

std::string clientOf(const std::string &address) {
    in6_addr six{};
    if (inet_pton(AF_INET6, address.c_str(), &six) != 1) {
        return address;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
        return inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text) != nullptr ? text : address;
    }
    std::memset(&six.s6_addr[8], 0, 8);
    return inet_ntop(AF_INET6, &six, text, sizeof text) != nullptr ? std::string(text) + "/64"
                                                                   : address;
}

SubmissionLimits::SubmissionLimits(double perMinute, std::size_t mostClients)
    : perMinute_(perMinute), mostClients_(std::max<std::size_t>(1, mostClients)) {}

long SubmissionLimits::waitBefore(const std::string &client, std::int64_t nowMs) {
    const double perMs = perMinute_ / 60000.0;
    auto found = buckets_.find(client);
    if (found == buckets_.end()) {
        if (buckets_.size() == mostClients_) {
            buckets_.erase(seen_.back());
            seen_.pop_back();
        }
        seen_.push_front(client);
        found = buckets_.emplace(client, Bucket{perMinute_, nowMs, seen_.begin()}).first;
    } else {
        seen_.splice(seen_.begin(), seen_, found->second.seen);
    }
    Bucket &bucket = found->second;
    bucket.tokens = std::min(perMinute_, bucket.tokens +
                                             static_cast<double>(std::max<std::int64_t>(
                                                 0, nowMs - bucket.atMs)) *
                                                 perMs);
    bucket.atMs = std::max(bucket.atMs, nowMs);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max(1L, static_cast<long>(std::ceil((1 - bucket.tokens) / perMs / 1000)));
}

} // namespace board
