#pragma once
// Every fixed wait and time-out of the modem layer, in one value object, so a
// test can run the real dialogue code with waits of a few milliseconds.

#ifndef VELMO_TEST_TIME_SCALE
#define VELMO_TEST_TIME_SCALE 1
#endif

namespace velmo::modem {

struct Pacing {
    int quietTimeMs = 5000;         // ReadUntil ends after the line is quiet this long
    int directLineTimeoutMs = 5000; // CIrdaPort::ReadLine: limit since the last byte
    int directWriteTimeoutMs = 4999;// CIrdaPort::WriteAll: limit without progress
    int directPollMs = 10;          // CIrdaPort::ReadLine: sleep when no byte is there
    int submitAnswerSleepMs = 2000; // before reading the answer to a submitted message
    int betweenPartsSleepMs = 2000; // between the parts of a long message
    int textPromptSleepMs = 2000;   // after the text-mode prompt
    int directSubmitSleepMs = 2000; // TransactDirect after sending "AT+CMGS"
    // No read outlives this, however much the line talks: a port that never
    // falls quiet (a GPS or diagnostic port) ends as a failed read.
    int readDeadlineMs = 30000;
    // How long the verdict on a submitted message may take: networks can be
    // slow, and a message that went out must not be taken for a failure.
    int verdictTimeoutMs = 60000;
    // How long a freshly opened channel may take to be readied (a prompt
    // cancelled, then "AT" answered): a port that gives no final result in
    // this time is no modem to talk to.
    int readyDeadlineMs = 3000;
    // A read also ends at a final result code (OK, ERROR, +CMS ERROR: n,
    // +CME ERROR: n) instead of waiting out the quiet time.
    bool endAtFinalResult = false;
    // Fast sending: the message service and format (and, in text mode, the
    // character set and parameters) are set once after the channel opens and
    // again only after an error, a time-out or a reopen; each message is
    // then its AT+CMGS and body alone. Otherwise every message sets them
    // again and checks the format before each part.
    bool setUpOnce = false;

    // The system's timing.
    static Pacing Default() { return {}; }
    // For modems that answer promptly: no fixed sleeps; every read still waits
    // for the modem's own answer.
    static Pacing Fast()
    {
        Pacing p;
        p.submitAnswerSleepMs = p.betweenPartsSleepMs = p.textPromptSleepMs = p.directSubmitSleepMs = 0;
        p.endAtFinalResult = true;
        p.setUpOnce = true;
        return p;
    }
    // Tests' bounds grow by this in sanitizer builds (the build sets it), which
    // run several times slower: an answer is then late only where a test means it.
    static constexpr int kTestTimeScale = VELMO_TEST_TIME_SCALE;

    // Small values for tests: the same dialogue, milliseconds instead of seconds.
    static Pacing ForTests(int quietMs = 150)
    {
        quietMs *= kTestTimeScale;
        Pacing p;
        p.quietTimeMs = p.directLineTimeoutMs = quietMs;
        p.directWriteTimeoutMs = quietMs;
        p.directPollMs = 1;
        p.readDeadlineMs = 20 * quietMs;
        p.verdictTimeoutMs = 4 * quietMs;
        p.readyDeadlineMs = 4 * quietMs;
        p.submitAnswerSleepMs = p.betweenPartsSleepMs = p.textPromptSleepMs = p.directSubmitSleepMs = 5;
        return p;
    }
};

} // namespace velmo::modem
