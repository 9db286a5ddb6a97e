#pragma once
// One device's worker in a send job: takes rows of the shared StatusList one
// at a time, sends each through its device and writes the outcome back. No
// dispatcher: every thread takes the first row nobody has, so a fast device
// simply takes more rows.

#include "sending/RowRules.h"

#include <QString>

#include <thread>

namespace velmo::sending {

class CDeviceJob;

// The values the job hands to one device for one pass.
struct DeviceAssignment {
    int DeviceIndex = 0;
    int PortNumber = 0;
    int SmsMode = 1;         // 1 PDU mode, 2 text mode
    QString DeviceLabel;     // "COM7 - " + description
    bool UseCustomSmsc = false;
    QString CustomSmsc;
    int Quota = 0;           // with QuotaType "M": messages it may send
    QString QuotaType = QStringLiteral("A");
};

class CSend_SMS_Thread {
public:
    CSend_SMS_Thread(CDeviceJob &job, const DeviceAssignment &assignment);
    ~CSend_SMS_Thread();
    CSend_SMS_Thread(const CSend_SMS_Thread &) = delete;
    CSend_SMS_Thread &operator=(const CSend_SMS_Thread &) = delete;

    void Start();
    void Join();

    // Fields, as the job set them.
    int DeviceIndex;
    int PortNumber;
    QString DeviceLabel;
    int SmsMode;
    QString PortName;
    int StatusRowCount;
    bool UseCustomSmsc;
    QString CustomSmsc;
    int RunId;
    int Quota;
    QString QuotaType;
    int SentCount = 0;
    QString SentCountText = QStringLiteral("0");

    // Did the thread end because its manual quota was used up.
    bool QuotaUsedUp() const { return QuotaType == QLatin1String("M") && SentCount >= Quota; }

private:
    void Run();
    void RowLoop();
    bool MayGoOn() const;
    // One row: take it (its hand-over committed), send it, hand the outcome
    // to the job, judge the device, then the pause.
    enum class RowResult { NotTaken, Handled, Processed };
    RowResult ProcessRow(int row);
    SendResult SendRow(const StatusRow &snapshot);
    // After a message without a verdict the device is asked "AT"; a lost
    // line, no answer, or a second message without a verdict sets m_leaving.
    void JudgeDevice(const SendResult &result);
    // The delayed-delivery pause, when this row completes its count.
    void AfterRow();
    void Pause();

    CDeviceJob &m_job;
    QString m_leaving; // why the device leaves the job after this row; empty while it stays
    std::thread m_thread;
};

} // namespace velmo::sending
