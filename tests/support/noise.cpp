/*
 * Keeps the low byte of each Mersenne Twister draw; the standard fixes that sequence for a given
 * seed.
 */
#include "noise.h"

#include <random>

std::string Noise(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}
