/*
 * Shows the chosen rows' numbers read-only and copies one new message text to all of them. The
 * constructor builds a list view over a private model, a message editor whose length drives the
 * character label, and Apply and Cancel buttons. The model reads numbers from the recipient list
 * through the dialog's own row vector. OnApply refuses an empty text and asks for confirmation
 * with No as the default. It then hands the rows and the text to the list in one call and accepts.
 * The list and the message service are held by reference and must outlive the dialog.
 */
#include "ui/CUpdate_Selected_Messages_Dlg.h"

#include "ui/CLimitedTextEdit.h"
#include "ui/WindowTexts.h"

#include <QAbstractListModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

// The numbers of the chosen rows, read from the list on demand: a selection
// of a million rows costs one vector of positions, not a million strings.
class CSelectedNumbersModel : public QAbstractListModel {
public:
    CSelectedNumbersModel(const messages::CRecipientList &list, const std::vector<int> &rows, QObject *parent)
        : QAbstractListModel(parent), m_list(list), m_rows(rows)
    {
    }
    // A flat list: only the invisible root has children, one per selected position.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int row = m_rows.at(std::size_t(index.row()));
        // A position past the end of the list shows an empty string instead of reading out of
        // range, e.g. position 12 in a 10-row list.
        return row < m_list.RowCount() ? m_list.GetRow(row).Number : QString();
    }

private:
    const messages::CRecipientList &m_list;
    // Both members are references, so what the model is given must live as long as the model.
    const std::vector<int> &m_rows;
};

} // namespace

CUpdate_Selected_Messages_Dlg::CUpdate_Selected_Messages_Dlg(messages::CRecipientList &list, std::vector<int> rows,
                                                             app::CMessageService &messages, QWidget *parent)
    : QDialog(parent), m_list(list), m_rows(std::move(rows)), m_messages(messages)
{
    setObjectName(QStringLiteral("CUpdate_Selected_Messages_Dlg"));
    setWindowTitle(QStringLiteral("Update Selected Messages"));
    auto *layout = new QVBoxLayout(this);

    auto *numbersBox = new QGroupBox(QStringLiteral("Selected Numbers List"), this);
    auto *numbersLayout = new QVBoxLayout(numbersBox);
    m_numbers = new QListView(numbersBox);
    // Uniform item sizes let the view skip measuring each row, which matters when many rows are
    // chosen.
    m_numbers->setUniformItemSizes(true);
    m_numbers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_numbers->setSelectionMode(QAbstractItemView::NoSelection);
    // Built from m_rows, not `rows`: the parameter has been moved into the member, and the model
    // keeps a reference to what it receives. It is parented to the dialog, so it is deleted with
    // it.
    m_numbers->setModel(new CSelectedNumbersModel(m_list, m_rows, this));
    numbersLayout->addWidget(m_numbers);
    // Counts the entries of the vector passed in, duplicates included.
    m_total = new QLabel(QStringLiteral("Total Selected Numbers : %1").arg(m_rows.size()), numbersBox);
    numbersLayout->addWidget(m_total);
    // Both group boxes take stretch 1, so extra height is shared equally between them.
    layout->addWidget(numbersBox, 1);

    auto *messageBox = new QGroupBox(QStringLiteral("Update Message"), this);
    auto *messageLayout = new QVBoxLayout(messageBox);
    m_message = new CLimitedTextEdit(messageBox);
    // Tab moves on to the buttons instead of entering a tab character into the message.
    m_message->setTabChangesFocus(true);
    messageLayout->addWidget(m_message);
    m_characters = new QLabel(CharactersText(0), messageBox);
    messageLayout->addWidget(m_characters, 0, Qt::AlignRight);
    // The editor reports its length on each change, and the label follows it from the initial 0.
    connect(m_message, &CLimitedTextEdit::LengthChanged, this,
            [this](int length) { m_characters->setText(CharactersText(length)); });
    layout->addWidget(messageBox, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply to Selected\nNumbers"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Neither button becomes the default when focused, so Enter does not press it.
    m_apply->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);
    connect(m_apply, &QPushButton::clicked, this, &CUpdate_Selected_Messages_Dlg::OnApply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_message->setFocus();
    resize(420, 440);
}

void CUpdate_Selected_Messages_Dlg::OnApply()
{
    const QString text = m_message->toPlainText();
    // An empty text is refused with a message, the focus goes back to the editor, and the dialog
    // stays open.
    if (text.isEmpty()) {
        m_messages.Inform(QString::fromLatin1(messages::kEnterMessageText));
        m_message->setFocus();
        return;
    }
    // Declining returns without touching the list and leaves the dialog open.
    if (!m_messages.AskYesNoDefaultNo(
            QStringLiteral("This action will copy the above message to the selected numbers in the list. The "
                           "messages of rest of the numbers remain unchanged.\n\nAre you sure you want to continue?"),
            app::MessageIcon::Warning))
        return;
    // One call sets every chosen row. accept() comes only after it, so Accepted means the list was
    // changed.
    m_list.SetMessages(m_rows, text);
    accept();
}

} // namespace velmo::ui
