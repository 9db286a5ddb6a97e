#pragma once
// The modeless window shown while the import wizard reads a sheet: how many
// records the read will take, which one it is at, and the number and message
// of that record. It takes no input; the wizard feeds it a few times a second.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace velmo::ui {

class CReading_Progress_Dlg : public QWidget {
    Q_OBJECT
public:
    // Longer messages are shown as their first 160 characters and "...".
    static constexpr int kShownMessageChars = 160;

    explicit CReading_Progress_Dlg(QWidget *parent = nullptr);

    // Resets the window for a read of `total` records.
    void Start(qint64 total);
    // The record `row` of `total` is being read.
    void SetRecord(qint64 row, qint64 total, const QString &number, const QString &message);

    static QString ShownMessage(const QString &message);

    QString TotalText() const;
    QString CurrentText() const;
    QString NumberText() const;
    QString MessageText() const;
    QProgressBar *Bar() const { return m_bar; }

private:
    void SetTotal(qint64 total);

    QLabel *m_total = nullptr;
    QLabel *m_current = nullptr;
    QLabel *m_number = nullptr;
    QLabel *m_message = nullptr;
    QProgressBar *m_bar = nullptr;
    qint64 m_shownTotal = -1;
};

} // namespace velmo::ui
