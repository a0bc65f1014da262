// Bytes that deflate does not shrink, the same for the same seed: file contents for tests that
// need an archive's data to be as large as the file, or a write to be checked byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string Noise(std::size_t size, std::uint32_t seed);
