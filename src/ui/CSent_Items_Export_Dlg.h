#pragma once
// "Export" of the sent items: the date range and the file format. An end
// date before the start date is refused here, before any file is touched.

#include "app/MessageService.h"
#include "records/SentItemsExport.h"

#include <QDialog>

class QDateEdit;
class QPushButton;
class QRadioButton;

namespace velmo::ui {

class CSent_Items_Export_Dlg : public QDialog {
    Q_OBJECT
public:
    CSent_Items_Export_Dlg(const records::SentItemsRange &range, app::CMessageService &messages,
                           QWidget *parent = nullptr);

    records::SentItemsRange Range() const;
    records::SentItemsFormat Format() const;

    QDateEdit *StartDate() const { return m_start; }
    QDateEdit *EndDate() const { return m_end; }
    QRadioButton *FormatChoice(records::SentItemsFormat format) const;
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnOk();

    app::CMessageService &m_messages;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    QRadioButton *m_formats[4] = {};
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace velmo::ui
