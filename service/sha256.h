// SHA-256 of bytes that arrive in pieces, as lower-case hex.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    // 64 lower-case hex digits of everything given so far; the hash cannot be updated after.
    std::string Hex();

  private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

std::string Sha256Hex(std::string_view bytes);

// `size` bytes as lower-case hex, two digits each.
std::string HexOf(const unsigned char* bytes, std::size_t size);
