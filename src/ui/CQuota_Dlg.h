#pragma once
// "Assign Quota": one row per selected device with its quota type and quota,
// edited in place, and the totals against the recipient list. It edits the
// quota assignment of the device tables directly; Cancel and the close box
// put back what was there when it opened.

#include "app/MessageService.h"
#include "devices/DeviceTables.h"
#include "sending/QuotaTable.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;

namespace velmo::ui {

class CQuotaDelegate;

class CQuota_Dlg : public QDialog {
    Q_OBJECT
public:
    enum Column { kPort, kDetails, kType, kQuota, kLast, kColumnCount };

    // `totalMessages`: the rows of the recipient list.
    CQuota_Dlg(devices::CDeviceTables &tables, int totalMessages, app::CMessageService &messages,
               QWidget *parent = nullptr);
    ~CQuota_Dlg() override;

    struct Controls {
        QTableView *list = nullptr;
        QLabel *total = nullptr;     // the value beside "Total Messages :"
        QLabel *assigned = nullptr;  // "Quota Assigned :"
        QLabel *available = nullptr; // "Available Quota :"
        QPushButton *reset = nullptr;
        QPushButton *ok = nullptr;
        QPushButton *cancel = nullptr;
    };
    const Controls &Ui() const { return m_ui; }
    QStandardItemModel *Model() const { return m_model; }
    // The rows as the list shows them.
    QList<sending::QuotaLine> Rows() const;

    void reject() override; // Cancel, Esc and the close box

private:
    void BuildControls();
    void AddRow(const sending::QuotaLine &line);
    void SetRowType(int row, const QString &type);
    void SetQuotaEditable(int row);
    void RefreshTotals();
    void OnReset();
    void OnOk();

    devices::CDeviceTables &m_tables;
    app::CMessageService &m_messages;
    qint64 m_totalMessages;
    QList<sending::QuotaLine> m_saved; // the quotas when the window opened
    bool m_savedAssigned;
    QStandardItemModel *m_model = nullptr;
    CQuotaDelegate *m_delegate = nullptr;
    Controls m_ui;
};

// Opens the window over the device tables; true when it was closed with OK.
bool RunQuotaWindow(devices::CDeviceTables &tables, int totalMessages, app::CMessageService &messages,
                    QWidget *parent);

} // namespace velmo::ui
