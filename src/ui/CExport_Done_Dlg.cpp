/*
 * Builds the dialog that ends an export. It shows the result text, the path with native separators
 * and an "Open exported file." box above an OK/Cancel row. Only OK is connected here: when the box
 * is checked it tries to open the file, reports any problem through the message service, and then
 * accepts the dialog.
 */
#include "ui/CExport_Done_Dlg.h"

#include "ui/DialogButtons.h"
#include "platform/DesktopOpen.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

CExport_Done_Dlg::CExport_Done_Dlg(const QString &text, const QString &path, app::CMessageService &messages,
                                   QWidget *parent, Opener opener)
    : QDialog(parent), m_file(path), m_messages(messages), m_opener(std::move(opener))
{
    // An empty opener falls back to the desktop one, so OnOk can call m_opener without checking it
    // first.
    if (!m_opener)
        m_opener = platform::OpenWithDesktop;
    setObjectName(QStringLiteral("CExport_Done_Dlg"));
    setWindowTitle(QStringLiteral("Message"));
    auto *layout = new QVBoxLayout(this);

    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_path = new QLabel(QDir::toNativeSeparators(path), this);
    m_path->setWordWrap(true);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_path);
    m_open = new QCheckBox(QStringLiteral("Open exported file."), this);
    layout->addWidget(m_open);

    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    layout->addLayout(buttons.row);
    connect(m_ok, &QPushButton::clicked, this, &CExport_Done_Dlg::OnOk);
    setMinimumWidth(380);
}

void CExport_Done_Dlg::OnOk()
{
    // Existence is checked first, so a missing file gets kDoesNotExistText rather than the
    // opener's sentence. Success, a missing file and an opener failure all end with accept(), so
    // the dialog always closes.
    if (m_open->isChecked()) {
        QString error;
        if (!QFileInfo::exists(m_file))
            m_messages.Inform(QString::fromLatin1(kDoesNotExistText));
        else if (!m_opener(m_file, &error))
            m_messages.Inform(error);
    }
    accept();
}

void ShowExportDone(const QString &text, const QString &path, app::CMessageService &messages, QWidget *parent)
{
    // The dialog lives on the stack; exec() blocks until it is closed.
    CExport_Done_Dlg dialog(text, path, messages, parent);
    dialog.exec();
}

} // namespace velmo::ui
