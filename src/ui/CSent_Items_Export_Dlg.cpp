/*
 * Builds the sent-items export dialog: two date fields start at the given range, four format
 * buttons start with the text format checked, and there is an OK/Cancel row. After the dialog
 * closes, Range and Format read the choice back from the controls, and FormatChoice finds the
 * button for a format. OK goes through OnOk, which refuses an end date before the start date with
 * a message and keeps the dialog open, so only an ordered range is ever accepted.
 */
#include "ui/CSent_Items_Export_Dlg.h"

#include "ui/DialogButtons.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {
using records::SentItemsFormat;
// Position i here is the format of radio button i, so the label array in the constructor must list
// the formats in this same order.
constexpr SentItemsFormat kFormats[4] = {SentItemsFormat::Text, SentItemsFormat::Html, SentItemsFormat::Xls,
                                         SentItemsFormat::Xlsx};

// Shows dates day first, for example 05/03/2024, with a popup calendar; `parent` owns the field.
QDateEdit *DateField(const QDate &date, QWidget *parent)
{
    auto *field = new QDateEdit(date, parent);
    field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    field->setCalendarPopup(true);
    return field;
}
} // namespace

CSent_Items_Export_Dlg::CSent_Items_Export_Dlg(const records::SentItemsRange &range, app::CMessageService &messages,
                                               QWidget *parent)
    : QDialog(parent), m_messages(messages)
{
    setWindowTitle(QStringLiteral("Export"));
    auto *layout = new QVBoxLayout(this);
    auto *dates = new QFormLayout;
    m_start = DateField(range.start, this);
    m_end = DateField(range.end, this);
    dates->addRow(QStringLiteral("Start Date :"), m_start);
    dates->addRow(QStringLiteral("End Date :"), m_end);
    layout->addLayout(dates);
    const char *const labels[4] = {"Export into Text File (*.txt)", "Export into Html File (*.html)",
                                   "Export into Excel (97-2003) File (*.xls)", "Export into Excel File (*.xlsx)"};
    for (int i = 0; i < 4; ++i) {
        m_formats[i] = new QRadioButton(QString::fromLatin1(labels[i]), this);
        layout->addWidget(m_formats[i]);
    }
    // The buttons share one parent and radio buttons are exclusive by default, so from here on
    // exactly one stays checked.
    m_formats[0]->setChecked(true);
    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    connect(m_ok, &QPushButton::clicked, this, &CSent_Items_Export_Dlg::OnOk);
    layout->addLayout(buttons.row);
}

records::SentItemsRange CSent_Items_Export_Dlg::Range() const
{
    return {m_start->date(), m_end->date()};
}

records::SentItemsFormat CSent_Items_Export_Dlg::Format() const
{
    for (int i = 0; i < 4; ++i)
        if (m_formats[i]->isChecked())
            return kFormats[i];
    // Reached only if no button is checked; Text is the default.
    return SentItemsFormat::Text;
}

QRadioButton *CSent_Items_Export_Dlg::FormatChoice(records::SentItemsFormat format) const
{
    for (int i = 0; i < 4; ++i)
        if (kFormats[i] == format)
            return m_formats[i];
    // A format not listed in kFormats gets the first (Text) button.
    return m_formats[0];
}

void CSent_Items_Export_Dlg::OnOk()
{
    // Equal dates pass, so a one-day range is allowed; a start of 05/03 with an end of 04/03 shows
    // the message instead.
    if (m_end->date() < m_start->date()) {
        m_messages.Inform(QString::fromLatin1(records::kEndBeforeStartText));
        return;
    }
    accept();
}

} // namespace velmo::ui
