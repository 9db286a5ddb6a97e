/*
 * Connects the main window's Help and About Us buttons and both contact links to the windows they
 * open. Each lambda holds its own copy of the program folder, so it stays valid after this call
 * returns.
 */
#include "ui/HelpCommands.h"

#include "ui/CAbout_Dlg.h"
#include "ui/CHelp_Window.h"
#include "ui/CHyperlinkLabel.h"

#include <QPushButton>

namespace velmo::ui {

void ConnectHelpCommands(const CKAVRI_VelmoDlg::Controls &ui, const QString &programFolder, QWidget *window)
{
    QObject::connect(ui.help, &QPushButton::clicked, window,
                     [=] { ShowManual(programFolder, QStringLiteral("index.html"), window); });
    // Both contact links share this handler and open the same support page.
    const auto support = [=] { ShowManual(programFolder, QString::fromLatin1(kSupportPage), window); };
    QObject::connect(ui.contactUs, &CHyperlinkLabel::clicked, window, support);
    QObject::connect(ui.needHelp, &CHyperlinkLabel::clicked, window, support);
    QObject::connect(ui.aboutUs, &QPushButton::clicked, window, [window] { CAbout_Dlg(window).exec(); });
}

} // namespace velmo::ui
