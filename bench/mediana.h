#pragma once

#include <algorithm>
#include <vector>

namespace tamarel::bench {

// The middle of the rounds, the mean of the two middle ones for an even count; 0 for none.
inline double mediana(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace tamarel::bench
