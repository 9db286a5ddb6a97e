/*
 * Reads a data coding scheme octet by its upper four bits. Groups 0-7 take the alphabet from bits
 * 2-3, compression from bit 5, and a class only when bit 4 is set. Group 14 is UCS2, group 15
 * takes the alphabet from bit 2 and always gives a class, and every other group keeps GSM 7 with
 * no class.
 */
#include "SimDataCoding.h"

namespace velmo::sim {

namespace {

SimAlphabet AlphabetBits(int bits)
{
    // The value 3 is reserved and, like 0, reads as GSM 7. For example, 0x08 gives 2 and so UCS2.
    switch (bits & 3) {
    case 1:
        return SimAlphabet::EightBit;
    case 2:
        return SimAlphabet::Ucs2;
    default:
        return SimAlphabet::Gsm7;
    }
}

} // namespace

SimDataCoding InterpretDataCoding(int dcs)
{
    SimDataCoding coding;
    const int group = (dcs >> 4) & 0x0F;
    if (group <= 0x07) {
        // General data coding (00xx) and its automatic-deletion twin (01xx).
        coding.compressed = (dcs & 0x20) != 0;
        coding.alphabet = AlphabetBits(dcs >> 2);
        if (dcs & 0x10)
            coding.messageClass = dcs & 3;
    } else if (group == 0x0E) {
        coding.alphabet = SimAlphabet::Ucs2; // message waiting indication, store, UCS2
    } else if (group == 0x0F) {
        coding.alphabet = (dcs & 0x04) ? SimAlphabet::EightBit : SimAlphabet::Gsm7;
        coding.messageClass = dcs & 3;
    }
    return coding;
}

} // namespace velmo::sim
