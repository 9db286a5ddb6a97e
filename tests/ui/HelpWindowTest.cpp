// The manual and About: Help opens the manual, links lead to pages, search
// finds the page that holds a word, the contact links open the support page,
// and About names the libraries with their licences.

#include "app/Licences.h"
#include "app/Version.h"
#include "ui/CAbout_Dlg.h"
#include "ui/CHelp_Window.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

using namespace velmo;

namespace {

// Returns the help window among the main window's children, or null when none has been made yet;
// callers check the result with QVERIFY before using it.
ui::CHelp_Window *OpenHelp(QWidget *window)
{
    return window->findChild<ui::CHelp_Window *>();
}

// Clicks the first link to `href` on the browser's page, as a user would.
bool ClickLink(QTextBrowser *browser, const QString &href)
{
    // Walks every block and every fragment of the shown page until one whose anchor target equals
    // `href` exactly, so a link written as "page.html#part" does not match "page.html".
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            // The cursor goes one character into the fragment so that its rectangle lies inside
            // the link text and not on the edge shared with the text before it.
            cursor.setPosition(fragment.position() + 1);
            browser->ensureCursorVisible();
            // Setting the cursor and then making it visible scrolls the link into the viewport, so
            // the point taken from cursorRect is one the click can reach.
            browser->setTextCursor(cursor);
            browser->ensureCursorVisible();
            const QPoint at = browser->cursorRect(cursor).center();
            // Only the measured point is kept; the cursor goes back to the start of the document
            // so that the mouse click alone decides what happens.
            browser->setTextCursor(QTextCursor(browser->document()));
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
    // False when no fragment on the page links to `href`; callers wrap the call in QVERIFY so a
    // missing link fails the test.
    return false;
}

} // namespace

// Each private slot is one Qt Test function, run in the order declared by the QTEST_MAIN below.
class HelpWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpOpensTheManualAndLinksLead();
    void searchFindsThePage();
    void contactLinksOpenTheSupportPage();
    void everyLinkOfTheManualLeadsToAPage();
    void screenshotsAreShownWhenFound();
    void aboutListsTheLibraries();
};

void HelpWindowTest::helpOpensTheManualAndLinksLead()
{
    test::CWindowFixture f;
    QTest::mouseClick(f.Ui().help, Qt::LeftButton);
    ui::CHelp_Window *help = OpenHelp(f.window.get());
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->CurrentPage(), QStringLiteral("index.html"));
    QVERIFY(help->Ui().browser->toPlainText().contains(QStringLiteral("Velmo manual")));

    QVERIFY(ClickLink(help->Ui().browser, QStringLiteral("troubleshooting.html")));
    // QTRY_COMPARE retries until the page matches or its timeout passes, since the click's effect
    // may only show after events are processed.
    QTRY_COMPARE(help->CurrentPage(), QStringLiteral("troubleshooting.html"));
    QVERIFY(help->Ui().browser->toPlainText().contains(QStringLiteral("dialout")));
    // The contents follow the page shown.
    QCOMPARE(help->Ui().contents->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("troubleshooting.html"));
    // Back returns to the contents page.
    help->Ui().browser->backward();
    QCOMPARE(help->CurrentPage(), QStringLiteral("index.html"));

    // Help again raises the same window.
    QTest::mouseClick(f.Ui().help, Qt::LeftButton);
    // A second click must reuse the open window, so exactly one CHelp_Window child may exist.
    QCOMPARE(f.window->findChildren<ui::CHelp_Window *>().size(), 1);

    // The screenshot is optional: a null grab or a failed save leaves the test passing, and only a
    // saved file is logged.
    const QImage shot = help->grab().toImage();
    if (!shot.isNull() && shot.save(QDir::current().filePath(QStringLiteral("help_window.png"))))
        qInfo("screenshot: %s", qPrintable(QDir::current().filePath(QStringLiteral("help_window.png"))));
}

void HelpWindowTest::searchFindsThePage()
{
    // The window is built on its own here, with no main window fixture around it.
    ui::CHelp_Window help(QString{});
    help.show();
    help.Ui().search->setText(QStringLiteral("ModemManager"));
    // Return in the search field runs the search; the first result becomes the current page and
    // the found word is selected, compared without regard to case.
    QTest::keyClick(help.Ui().search, Qt::Key_Return);
    QVERIFY(help.Ui().results->count() >= 1);
    QCOMPARE(help.CurrentPage(), help.Ui().results->item(0)->data(Qt::UserRole).toString());
    QVERIFY(help.Ui().browser->textCursor().selectedText().compare(QStringLiteral("ModemManager"), Qt::CaseInsensitive)
            == 0);

    // Every word must be on the page; case does not matter.
    QCOMPARE(help.Search(QStringLiteral("DIALOUT usermod")), QStringList{QStringLiteral("troubleshooting.html")});
    QCOMPARE(help.CurrentPage(), QStringLiteral("troubleshooting.html"));
    // A click on a result opens it.
    help.Search(QStringLiteral("service centre"));
    QVERIFY(help.Ui().results->count() >= 1);
    // With several results the last one differs from the page the search already opened, so it is
    // the click that changes the page.
    QListWidgetItem *last = help.Ui().results->item(help.Ui().results->count() - 1);
    const QRect at = help.Ui().results->visualItemRect(last);
    QTest::mouseClick(help.Ui().results->viewport(), Qt::LeftButton, {}, at.center());
    QCOMPARE(help.CurrentPage(), last->data(Qt::UserRole).toString());

    // Nothing found says so, and the page stays.
    const QString before = help.CurrentPage();
    // A search with no match returns an empty list, yet the results list holds one line naming the
    // word, and the current page is left as it was.
    QVERIFY(help.Search(QStringLiteral("xyzzyplugh")).isEmpty());
    QCOMPARE(help.Ui().results->count(), 1);
    QVERIFY(help.Ui().results->item(0)->text().contains(QStringLiteral("xyzzyplugh")));
    QCOMPARE(help.CurrentPage(), before);
}

void HelpWindowTest::contactLinksOpenTheSupportPage()
{
    test::CWindowFixture f;
    // Both labels are clicked in turn, and index.html is shown after each, so the second label
    // must bring up the support page itself rather than find it already there.
    for (ui::CHyperlinkLabel *link : {f.Ui().contactUs, f.Ui().needHelp}) {
        QTest::mouseClick(link, Qt::LeftButton);
        ui::CHelp_Window *help = OpenHelp(f.window.get());
        QVERIFY(help);
        QCOMPARE(help->CurrentPage(), QString::fromLatin1(ui::kSupportPage));
        help->ShowPage(QStringLiteral("index.html"));
    }
}

void HelpWindowTest::everyLinkOfTheManualLeadsToAPage()
{
    // Group 1 takes the file part of an href (no quote, no '#'), group 3 the optional anchor after
    // '#'; for href="page.html#part" they are "page.html" and "part", for href="#part" group 1 is
    // empty.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#([^\"]*))?\""));
    for (const ui::ManualPage &page : ui::ManualPages()) {
        QFile file(QStringLiteral(":/manual/") + page.file);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page.file));
        const QString html = QString::fromUtf8(file.readAll());
        // Every page except index.html must carry an h1 equal to its title in the contents.
        QVERIFY2(html.contains(QStringLiteral("<h1>") + page.title + QStringLiteral("</h1>"))
                     || page.file == QLatin1String("index.html"),
                 qPrintable(page.file + QStringLiteral(": the contents title is not the page's heading")));
        for (auto match = href.globalMatch(html); match.hasNext();) {
            const auto m = match.next();
            // An href with only an anchor points into the page itself, so the page's own file is
            // opened.
            const QString target = m.captured(1).isEmpty() ? page.file : m.captured(1);
            // Every href is looked up under :/manual/, so each one must name a file among the
            // manual's resources.
            QFile linked(QStringLiteral(":/manual/") + target);
            QVERIFY2(linked.open(QIODevice::ReadOnly), qPrintable(page.file + QStringLiteral(" -> ") + target));
            // With an anchor, the linked page must contain an id attribute of exactly that name in
            // double quotes.
            if (!m.captured(3).isEmpty())
                QVERIFY2(QString::fromUtf8(linked.readAll()).contains(QStringLiteral("id=\"%1\"").arg(m.captured(3))),
                         qPrintable(page.file + QStringLiteral(" -> ") + m.captured(0)));
        }
    }
}

void HelpWindowTest::screenshotsAreShownWhenFound()
{
    // The folder holds one picture; the variable is set only while the window is built and removed
    // straight after, so the window must take the folder as it is constructed.
    QTemporaryDir folder;
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(folder.filePath(QStringLiteral("connection_wizard.png"))));
    qputenv("VELMO_SCREENSHOTS", folder.path().toUtf8());
    ui::CHelp_Window help(QStringLiteral("/nonexistent"));
    qunsetenv("VELMO_SCREENSHOTS");
    help.ShowPage(QStringLiteral("devices.html"));
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    // Exactly one screenshot is found, the connection_wizard.png written above.
    QCOMPARE(help.Ui().browser->FoundScreenshots(), 1);
    // The text stands without the pictures.
    QVERIFY(help.Ui().browser->toPlainText().contains(QStringLiteral("Search Mobile Device Again")));
}

void HelpWindowTest::aboutListsTheLibraries()
{
    test::CWindowFixture f;
    QString text;
    // The handler is registered before the click that opens the dialog; it copies the text and
    // rejects the dialog so the click can return.
    test::WhenModal<ui::CAbout_Dlg>([&text](ui::CAbout_Dlg *about) {
        text = about->Text()->toPlainText();
        about->reject();
    });
    QTest::mouseClick(f.Ui().aboutUs, Qt::LeftButton);
    // The version must be three dot-separated numbers: "1.4.0" matches, "1.4" and "1.4.0-rc" do
    // not.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(app::VersionText()).hasMatch());
    QVERIFY(text.contains(QStringLiteral("Velmo ") + app::VersionText()));
    QVERIFY(text.contains(QStringLiteral("GPL-3.0-or-later")));
    for (const char *library : {"Qt", "libzip", "libxlsxwriter", "libgsf", "GLib", "zlib"})
        QVERIFY2(text.contains(QString::fromLatin1(library)), library);
    QVERIFY(text.contains(QStringLiteral("LGPL-3.0-only")));
    // qVersion() gives the Qt version loaded at run time, so About must name the Qt actually in
    // use.
    QVERIFY(text.contains(QString::fromLatin1(qVersion())));
    // Each link says where it points, for a system where no browser opens.
    for (const app::LibraryLicence &library : app::LinkedLibraries())
        QVERIFY2(text.contains(library.url), qPrintable(library.url));
}

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
