#pragma once
// What a sender needs of a channel, so one dialogue runs over both kinds:
// the normal channel (answers collected until a token) and the byte-wise
// one (one answer line per command).

#include "modem/AnswerLines.h"
#include "modem/CIrdaPort.h"
#include "modem/CSMSSerialPort.h"

#include <QByteArray>
#include <QString>

namespace velmo::modem {

class CSmsLine {
public:
    virtual ~CSmsLine() = default;
    virtual const Pacing &GetPacing() const = 0;
    virtual unsigned PortNumber() const = 0;

    // The first words of a send: the normal channel greets the modem and
    // selects the message service; the byte-wise one checks, on its first
    // send, that the modem answers and is not left at a prompt (raising
    // when it does not answer).
    virtual void Begin() = 0;
    // One command, without its CR. True when the modem answered OK;
    // `answer` gets what it said.
    virtual bool Command(const QByteArray &command, QString *answer = nullptr) = 0;
    // Before each part: the normal channel makes sure the modem is still in
    // the message format (text or PDU) this send set.
    virtual void KeepFormat(bool textMode) = 0;
    // AT+CMGS with its prompt, the body and Ctrl-Z, and the modem's verdict.
    // `promptSleepMs` is waited after the prompt, before the body.
    virtual SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) = 0;
    // The validity period text mode asks for with AT+CSMP.
    virtual int TextValidity() const = 0;
};

class CSerialSmsLine : public CSmsLine {
public:
    explicit CSerialSmsLine(CSMSSerialPort &port) : m_port(port) {}
    const Pacing &GetPacing() const override { return m_port.GetPacing(); }
    unsigned PortNumber() const override { return m_port.PortNumber(); }
    void Begin() override;
    bool Command(const QByteArray &command, QString *answer = nullptr) override;
    void KeepFormat(bool textMode) override;
    SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) override;
    int TextValidity() const override { return 255; }

private:
    CSMSSerialPort &m_port;
};

class CDirectSmsLine : public CSmsLine {
public:
    explicit CDirectSmsLine(CIrdaPort &port) : m_port(port) {}
    const Pacing &GetPacing() const override { return m_port.GetPacing(); }
    unsigned PortNumber() const override { return unsigned(m_port.PortNumber()); }
    void Begin() override;
    bool Command(const QByteArray &command, QString *answer = nullptr) override;
    void KeepFormat(bool) override {}
    SubmitVerdict Submit(const QByteArray &command, const QByteArray &body, int promptSleepMs) override;
    int TextValidity() const override { return 167; }

private:
    CIrdaPort &m_port;
};

// The first send on a freshly opened byte-wise channel checks that the modem
// answers and is not still waiting at a prompt. Returns an error text, or empty.
QString ProbeDirectChannel(CIrdaPort &port);

} // namespace velmo::modem
