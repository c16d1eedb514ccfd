#pragma once
// Quantiles of timed samples (the median, the 99th percentile), for the
// benchmarks that print round-trip figures.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

inline double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double p50 = 0;
    double p99 = 0;
};

// The sample at quantile `q` (0.5 the median, 1 the largest); 0 for none.
inline double Quantile(std::vector<double> samples, double q) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1,
                            static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
}

// Zeros for no samples.
inline Spread SpreadOf(const std::vector<double>& samples) {
    return {Quantile(samples, 0.50), Quantile(samples, 0.99)};
}

} // namespace bench
