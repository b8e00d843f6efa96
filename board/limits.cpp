#include "board/limits.h"

#include "host/command_line/text.h"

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

std::string canonicalAddress(const std::string &address) {
    char text[INET6_ADDRSTRLEN] = {};
    in_addr four{};
    if (inet_pton(AF_INET, address.c_str(), &four) == 1) {
        return inet_ntop(AF_INET, &four, text, sizeof text) != nullptr ? text : "";
    }
    in6_addr six{};
    if (inet_pton(AF_INET6, address.c_str(), &six) == 1) {
        return inet_ntop(AF_INET6, &six, text, sizeof text) != nullptr ? text : "";
    }
    return "";
}

std::string clientBehind(const std::string &peer, const std::vector<std::string> &forwardedFor,
                         const std::vector<std::string> &trusted) {
    const auto isTrusted = [&](const std::string &address) {
        return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
    };
    std::string hop = canonicalAddress(peer);
    if (hop.empty() || !isTrusted(hop)) {
        return clientOf(peer);
    }
    std::vector<std::string> chain;
    for (const std::string &value : forwardedFor) {
        std::size_t from = 0;
        while (from <= value.size()) {
            const std::size_t comma = std::min(value.find(',', from), value.size());
            chain.emplace_back(host::trim(std::string_view(value).substr(from, comma - from)));
            from = comma + 1;
        }
    }
    for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
        const std::string address = canonicalAddress(*entry);
        if (address.empty()) {
            break;
        }
        if (!isTrusted(address)) {
            return clientOf(address);
        }
        hop = address;
    }
    return clientOf(hop);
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
    bucket.tokens =
        std::min(perMinute_,
                 bucket.tokens +
                     static_cast<double>(std::max<std::int64_t>(0, nowMs - bucket.atMs)) * perMs);
    bucket.atMs = std::max(bucket.atMs, nowMs);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    return std::max(1L, static_cast<long>(std::ceil((1 - bucket.tokens) / perMs / 1000)));
}

} // namespace board
