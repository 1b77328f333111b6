// The validator's random numbers: one generator per check, seeded from the run's seed and the
// check's name, identical on every platform so that a seed replays the same steps everywhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace hostsim::validate {

class Random {
public:
  Random(std::uint64_t seed, std::string_view stream) {
    // FNV-1a of the stream name, mixed into the seed.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : stream) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    std::uint64_t mix = seed ^ hash;
    for (auto &word : state_) {
      word = splitMix(mix);
    }
  }

  // xoshiro256**.
  std::uint64_t next() {
    const std::uint64_t result = rotate(state_[1] * 5, 7) * 9;
    const std::uint64_t shifted = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= shifted;
    state_[3] = rotate(state_[3], 45);
    return result;
  }

  // 0 to bound - 1; bound is not 0.
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low) + 1));
  }
  // True with probability `percent` in 100.
  bool chance(std::uint64_t percent) { return below(100) < percent; }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  double between(double low, double high) { return low + (high - low) * unit(); }

private:
  static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  static std::uint64_t splitMix(std::uint64_t &x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_[4] = {};
};

} // namespace hostsim::validate
