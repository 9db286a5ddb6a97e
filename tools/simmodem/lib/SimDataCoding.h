#pragma once
// What a TP-Data-Coding-Scheme octet says about a message (3GPP TS 23.038):
// its alphabet and its message class.

namespace velmo::sim {

enum class SimAlphabet {
    Gsm7,  // the default alphabet, packed in septets
    EightBit,
    Ucs2,
};

struct SimDataCoding {
    SimAlphabet alphabet = SimAlphabet::Gsm7;
    int messageClass = -1; // 0-3; -1 when the scheme gives none
    bool compressed = false;

    bool Flash() const { return messageClass == 0; }
};

// Reserved codings read as the default alphabet without a class, as the
// standard asks receivers to.
SimDataCoding InterpretDataCoding(int dcs);

} // namespace velmo::sim
