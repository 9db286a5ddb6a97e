/*
 * Builds the dialog that chooses which sent outcomes to export. It has radio buttons for all,
 * successful and failed items, plus a fourth for unknown only when the constructor is asked for
 * it, with "All" checked at start. OK accepts with no further check; Outcome then turns the
 * checked button into an ExportOutcome, and Choice finds the button for an outcome.
 */
#include "ui/CStatus_Export_Opt.h"

#include "ui/DialogButtons.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmo::ui {

CStatus_Export_Opt::CStatus_Export_Opt(QWidget *parent, bool unknownChoice) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select any option to Export Sent items:"), this));
    using records::ExportOutcome;
    m_all = new QRadioButton(records::OutcomeChoiceText(ExportOutcome::All), this);
    m_successful = new QRadioButton(records::OutcomeChoiceText(ExportOutcome::Successful), this);
    m_failed = new QRadioButton(records::OutcomeChoiceText(ExportOutcome::Failed), this);
    m_all->setChecked(true);
    for (QRadioButton *choice : {m_all, m_successful, m_failed})
        layout->addWidget(choice);
    // Without the flag m_unknown stays null, and UnknownChosen and Choice both test it before use.
    if (unknownChoice) {
        m_unknown = new QRadioButton(records::OutcomeChoiceText(ExportOutcome::Unknown), this);
        layout->addWidget(m_unknown);
    }
    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons.row);
}

bool CStatus_Export_Opt::UnknownChosen() const
{
    return m_unknown && m_unknown->isChecked();
}

records::ExportOutcome CStatus_Export_Opt::Outcome() const
{
    // Tested in order: Successful, Failed, then Unknown. When none of these is checked the result
    // is All, which is also the button checked by default.
    if (m_successful->isChecked())
        return records::ExportOutcome::Successful;
    if (m_failed->isChecked())
        return records::ExportOutcome::Failed;
    if (UnknownChosen())
        return records::ExportOutcome::Unknown;
    return records::ExportOutcome::All;
}

QRadioButton *CStatus_Export_Opt::Choice(records::ExportOutcome outcome) const
{
    switch (outcome) {
    case records::ExportOutcome::Successful:
        return m_successful;
    case records::ExportOutcome::Failed:
        return m_failed;
    case records::ExportOutcome::Unknown:
        // When there is no fourth button, asking for Unknown gives the "All" button.
        return m_unknown ? m_unknown : m_all;
    case records::ExportOutcome::All:
        break;
    }
    // All, and any value the switch does not list, maps to the "All" button.
    return m_all;
}

} // namespace velmo::ui
