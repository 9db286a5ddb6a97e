/*
 * Builds the About text as HTML from the program's version and licence and a table of the linked
 * libraries. The dialog shows that text in a text browser with a Close button.
 */
#include "ui/CAbout_Dlg.h"

#include "app/Licences.h"
#include "app/Version.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace velmo::ui {

QString CAbout_Dlg::AboutHtml()
{
    QString html = QStringLiteral("<h2>Velmo %1</h2>"
                                  "<p>Sends SMS in bulk through GSM phones and modems on serial ports.</p>"
                                  "<p>Licence: %2. Velmo is free software; it comes with no warranty.</p>"
                                  "<h3>Libraries</h3><table cellpadding=\"3\">"
                                  "<tr><th align=\"left\">Library</th><th align=\"left\">Version</th>"
                                  "<th align=\"left\">Licence</th></tr>")
                       .arg(app::VersionText().toHtmlEscaped(), app::ProgramLicence());
    // Each library's address, name, version and licence is HTML-escaped before it goes into its
    // row. An empty version is shown as "(system)".
    for (const app::LibraryLicence &library : app::LinkedLibraries())
        // The address is written out too: where no browser opens, it can still be read and copied.
        html += QStringLiteral("<tr><td><a href=\"%1\">%2</a><br><small>%1</small></td><td>%3</td><td>%4</td></tr>")
                    .arg(library.url.toHtmlEscaped(), library.name.toHtmlEscaped(),
                         library.version.isEmpty() ? QStringLiteral("(system)") : library.version.toHtmlEscaped(),
                         library.licence.toHtmlEscaped());
    html += QStringLiteral("</table><p>The licence texts of the libraries are installed with them, in "
                           "/usr/share/doc of their packages.</p>");
    return html;
}

CAbout_Dlg::CAbout_Dlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Velmo"));
    resize(520, 460);
    auto *layout = new QVBoxLayout(this);
    m_text = new QTextBrowser(this);
    // Links in the table are handed to the system's browser rather than followed inside the text
    // box.
    m_text->setOpenExternalLinks(true);
    m_text->setHtml(AboutHtml());
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close emits rejected, so closing the dialog always ends with reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace velmo::ui
