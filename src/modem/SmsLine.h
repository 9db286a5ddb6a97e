#pragma once
// What a sender needs of a channel, so one dialogue runs over both kinds:
// the normal channel (answers collected until a token) and the byte-wise
// one (one answer line per command).

#include "modem/AnswerLines.h"
#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace velmo::modem {

// A line lives for one message. Under fast sending (Pacing::setUpOnce) it
// skips what its channel's CChannelSetup says the modem was already told,
// and a message that ends in an exception makes the channel forget it all.
class CSmsLine {
public:
    virtual ~CSmsLine() = default;
    virtual const Pacing &GetPacing() const = 0;
    virtual unsigned PortNumber() const = 0;

    // The first words of a send: the normal channel greets the modem and
    // selects the message service (once, under fast sending); the byte-wise
    // one checks, on its first send, that the modem answers and is not left
    // at a prompt (raising when it does not answer).
    virtual void Begin() = 0;
    // One command, without its CR. True when the modem answered OK;
    // `answer` gets what it said.
    virtual bool Command(const QByteArray &command, QString *answer = nullptr) = 0;
    // Before each part: the normal channel makes sure the modem is still in
    // the message format (text or PDU) this send set; under fast sending it
    // trusts what it set, until something went wrong.
    virtual void KeepFormat(bool textMode) = 0;
    // AT+CMGS with its prompt, the body and Ctrl-Z, and the modem's verdict.
    // `promptSleepMs` is waited after the prompt, before the body.
    virtual SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) = 0;
    // The validity period text mode asks for with AT+CSMP.
    virtual int TextValidity() const = 0;
};

// Forgets the channel's setup when the message it serves ends in an exception.
class CSetupGuard {
public:
    explicit CSetupGuard(CChannelSetup &setup) : m_setup(setup), m_exceptions(std::uncaught_exceptions()) {}
    ~CSetupGuard()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_setup.Forget();
    }
    CSetupGuard(const CSetupGuard &) = delete;
    CSetupGuard &operator=(const CSetupGuard &) = delete;

private:
    CChannelSetup &m_setup;
    int m_exceptions;
};

class CSerialSmsLine : public CSmsLine {
public:
    explicit CSerialSmsLine(CSMSSerialPort &port) : m_port(port), m_guard(port.Setup()) {}
    const Pacing &GetPacing() const override { return m_port.GetPacing(); }
    unsigned PortNumber() const override { return m_port.PortNumber(); }
    void Begin() override;
    bool Command(const QByteArray &command, QString *answer = nullptr) override;
    void KeepFormat(bool textMode) override;
    SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) override;
    int TextValidity() const override { return 255; }

private:
    bool SetUpOnce() const { return m_port.GetPacing().setUpOnce; }
    CSMSSerialPort &m_port;
    CSetupGuard m_guard;
};

class CDirectSmsLine : public CSmsLine {
public:
    explicit CDirectSmsLine(CIrdaPort &port) : m_port(port), m_guard(port.Setup()) {}
    const Pacing &GetPacing() const override { return m_port.GetPacing(); }
    unsigned PortNumber() const override { return unsigned(m_port.PortNumber()); }
    void Begin() override;
    bool Command(const QByteArray &command, QString *answer = nullptr) override;
    void KeepFormat(bool) override {}
    SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) override;
    int TextValidity() const override { return 167; }

private:
    bool SetUpOnce() const { return m_port.GetPacing().setUpOnce; }
    CIrdaPort &m_port;
    CSetupGuard m_guard;
};

// The first send on a freshly opened byte-wise channel checks that the modem
// answers and is not still waiting at a prompt. Returns an error text, or empty.
QString ProbeDirectChannel(CIrdaPort &port);

} // namespace velmo::modem
