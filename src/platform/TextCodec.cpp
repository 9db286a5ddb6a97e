#include "platform/TextCodec.h"

#include <array>
#include <cstdint>

namespace velmo::platform {
namespace {

// 0x80-0x9F of Windows-1252. The five holes map to the C1 control of the same
// value so that any byte sequence survives a decode/encode round trip.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

struct CTables {
    std::array<char16_t, 256> decode{};
    // Characters above U+00FF that have a byte, sorted by character.
    struct SReverse {
        char16_t ch;
        std::uint8_t byte;
    };
    std::array<SReverse, 32> reverse{};
    int reverseCount = 0;
    // U+0080..U+009F: only the five holes are encodable; others have no byte.
    std::array<std::uint8_t, 32> c1{};

    constexpr CTables()
    {
        for (int b = 0; b < 256; ++b)
            decode[b] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
        for (int i = 0; i < 32; ++i) {
            const char16_t ch = kHigh[i];
            if (ch < 0x100) {
                c1[ch - 0x80] = std::uint8_t(0x80 + i);
                continue;
            }
            // insertion sort keeps the table ordered for the binary search
            int j = reverseCount++;
            while (j > 0 && reverse[j - 1].ch > ch) {
                reverse[j] = reverse[j - 1];
                --j;
            }
            reverse[j] = {ch, std::uint8_t(0x80 + i)};
        }
    }

    // 0 means "no byte" (NUL itself is handled before this is asked).
    constexpr std::uint8_t Encode(char16_t ch) const
    {
        if (ch < 0x80 || ch >= 0xA0) {
            if (ch < 0x100)
                return std::uint8_t(ch);
        } else {
            return c1[ch - 0x80];
        }
        int lo = 0, hi = reverseCount;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (reverse[mid].ch < ch)
                lo = mid + 1;
            else
                hi = mid;
        }
        return (lo < reverseCount && reverse[lo].ch == ch) ? reverse[lo].byte : 0;
    }
};

constexpr CTables kTables;

} // namespace

void AppendAnsi(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *dst = out.data() + start;
    const char16_t *src = text.utf16();
    const qsizetype n = text.size();
    qsizetype written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = src[i];
        if (ch < 0x80) {
            dst[written++] = char(ch); // NUL included
            continue;
        }
        if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            // one character outside the BMP: one replacement, not two
            ++i;
            dst[written++] = '?';
            continue;
        }
        const std::uint8_t b = kTables.Encode(ch);
        dst[written++] = b ? char(b) : '?';
    }
    out.truncate(start + written);
}

QByteArray ToAnsi(QStringView text)
{
    QByteArray out;
    AppendAnsi(out, text);
    return out;
}

QString FromAnsi(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = kTables.decode[src[i]];
    return out;
}

} // namespace velmo::platform
