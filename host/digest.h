// SHA-256, OpenSSL's, in hex: of bytes at once, or of bytes added a piece at a time (a replay's
// play, frame by frame).
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace host {

std::string sha256Hex(std::string_view bytes);

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const void *bytes, std::size_t size);
    // The digest of everything added, in hex; once.
    std::string hex();

  private:
    evp_md_ctx_st *context_;
};

} // namespace host
