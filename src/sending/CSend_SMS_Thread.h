#pragma once
// One device's worker in a send job: takes rows of the shared StatusList one
// at a time, sends each through its device and writes the outcome back. No
// dispatcher: every thread takes the first row nobody has, so a fast device
// simply takes more rows.

#include <QString>

#include <thread>

namespace velmo::sending {

class CSendJob;
struct StatusRow;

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
    CSend_SMS_Thread(CSendJob &job, const DeviceAssignment &assignment);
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
    bool HasPendingRows() const;
    // Returns false when the loop should end after this row.
    enum class RowResult { NotTaken, Handled, Processed };
    RowResult ProcessRow(int row);
    void RecordSentItem(int row, const StatusRow &snapshot);
    void Pause();
    void MarkStoppedRows();

    CSendJob &m_job;
    bool m_lineLost = false;
    std::thread m_thread;
};

} // namespace velmo::sending
