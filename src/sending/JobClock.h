#pragma once
// The waits of a send job (a pause, the second between pause checks) go
// through this clock, so tests can run a "10 Seconds" pause in milliseconds.

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmo::sending {

class CJobClock {
public:
    // `scale` 1.0 is real time; 0.001 turns a second into a millisecond.
    explicit CJobClock(double scale = 1.0) : m_scale(scale) {}
    std::chrono::milliseconds Scaled(long long ms) const
    {
        return std::chrono::milliseconds(std::max(1LL, std::llround(double(ms) * m_scale)));
    }
    double Scale() const { return m_scale; }

private:
    double m_scale;
};

} // namespace velmo::sending
