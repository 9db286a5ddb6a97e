#pragma once
// Readable, stable names for parameterised cases: ctest takes each case's
// printed value into the test name, so it must be short and plain.

#include <ostream>
#include <string>

namespace velmo::sim::test {

// `text` with everything but letters, digits and a few signs made '_'.
inline void PrintLabel(const char *text, std::ostream *os)
{
    std::string label;
    for (const char *c = text; c && *c; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        const bool plain = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')
                        || std::string("+=?,.&-_").find(*c) != std::string::npos;
        label += plain ? *c : '_';
    }
    *os << (label.empty() ? std::string("empty") : label);
}

} // namespace velmo::sim::test
