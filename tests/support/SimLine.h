#pragma once
// A simulated modem on a real pseudo-terminal, reachable as COM400 through the
// real serial layer.

#include "SimModemServer.h"
#include "SimProfile.h"
#include "modem/Pacing.h"
#include "modem/CIrdaPort.h"
#include "platform/PosixSerial.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmo::test {

struct CSimLine {
    static constexpr unsigned kPort = 400;

    explicit CSimLine(const sim::SimProfile &profile = sim::SimProfile::Default());
    bool ok() const { return server != nullptr; }

    std::unique_ptr<sim::CSimModemServer> server;
    std::unique_ptr<platform::CPosixSerialOpener> opener;
    QString error;
};

// Small waits for tests: a quiet time of 250 ms, long enough that a busy
// machine does not cut an answer short, short enough for the tests that wait
// it out on purpose.
inline modem::Pacing TestPacing()
{
    return modem::Pacing::ForTests(250);
}

// A byte-wise channel opened on a simulated modem.
class CDirectLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.ok()) << line.error.toStdString();
        ASSERT_TRUE(port.Open(int(CSimLine::kPort)));
    }
    CSimLine line;
    modem::CIrdaPort port{line.opener.get(), TestPacing()};
};

} // namespace velmo::test
