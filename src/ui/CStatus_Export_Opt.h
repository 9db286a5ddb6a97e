#pragma once
// "Export": which outcomes of the sent messages to export.

#include "records/SentItemsExport.h"

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace velmo::ui {

class CStatus_Export_Opt : public QDialog {
    Q_OBJECT
public:
    // With `unknownChoice` (the sending window's export) a fourth choice,
    // "Only items whose sending is unknown".
    explicit CStatus_Export_Opt(QWidget *parent = nullptr, bool unknownChoice = false);

    records::ExportOutcome Outcome() const;
    // "All Items", "Only Successfully sent items", "Only Failed items".
    QRadioButton *Choice(records::ExportOutcome outcome) const;
    // The fourth choice; null without it.
    QRadioButton *UnknownChoice() const { return m_unknown; }
    bool UnknownChosen() const;
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    QRadioButton *m_all = nullptr;
    QRadioButton *m_successful = nullptr;
    QRadioButton *m_failed = nullptr;
    QRadioButton *m_unknown = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
