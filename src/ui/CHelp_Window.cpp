/*
 * Shows the manual, compiled into resources, in a window with a contents list, a search box with
 * its results, and a browser. Items in both lists keep their page file in Qt::UserRole; ShowPage
 * turns that file into a qrc URL. The browser's sourceChanged signal then selects the matching
 * contents row and resets the browser's screenshot count. CManualBrowser fills "shot:" images from
 * screenshot folders on disk, and ShowManual keeps one window per parent.
 */
#include "ui/CHelp_Window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextDocument>
#include <QVBoxLayout>

// The manual is a resource of a static library: it must be registered once.
static void InitManualResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // velmo::ui.
    Q_INIT_RESOURCE(manual);
}

namespace velmo::ui {

namespace {

// The URL form of the folder that PageText reads as ":/manual/".
const char *const kRoot = "qrc:/manual/";

// Returns the page as plain text. The result is empty when the resource cannot be opened, so that
// page matches no search word.
QString PageText(const QString &file)
{
    QFile page(QStringLiteral(":/manual/") + file);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    // Parsing the HTML first keeps tags and entities out of what the search matches.
    QTextDocument document;
    document.setHtml(QString::fromUtf8(page.readAll()));
    return document.toPlainText();
}

} // namespace

// This order is the order of the contents list and of search results.
QList<ManualPage> ManualPages()
{
    return {
        {QStringLiteral("index.html"), QStringLiteral("Welcome")},
        {QStringLiteral("getting-started.html"), QStringLiteral("Getting started with the demo modems")},
        {QStringLiteral("main-window.html"), QStringLiteral("The main window")},
        {QStringLiteral("lists.html"), QStringLiteral("Lists from files and workbooks")},
        {QStringLiteral("templates.html"), QStringLiteral("Templates")},
        {QStringLiteral("exclusion.html"), QStringLiteral("Exclusion lists")},
        {QStringLiteral("sent-items.html"), QStringLiteral("Sent items")},
        {QStringLiteral("devices.html"), QStringLiteral("Phones and modems")},
        {QStringLiteral("sending.html"), QStringLiteral("Sending a list")},
        {QStringLiteral("delivery-reports.html"), QStringLiteral("Delivery reports")},
        {QStringLiteral("shared-jobs.html"), QStringLiteral("Shared jobs: one list, several computers")},
        {QStringLiteral("troubleshooting.html"), QStringLiteral("Device troubleshooting")},
        {QStringLiteral("command-line.html"), QStringLiteral("The command line")},
        {QString::fromLatin1(kSupportPage), QStringLiteral("Support and contact")},
    };
}

// sourceChanged resets m_found, so it counts only the screenshots found for the page shown now.
CManualBrowser::CManualBrowser(QStringList screenshotFolders, QWidget *parent)
    : QTextBrowser(parent), m_folders(std::move(screenshotFolders))
{
    InitManualResources();
    setOpenExternalLinks(true);
    connect(this, &QTextBrowser::sourceChanged, this, [this] { m_found = 0; });
}

// Only images with the "shot" scheme are served here. Their directories are dropped, so
// "shot:x/main.png" looks for main.png in each folder in turn, and the first image that loads
// wins. For example, an 800×600 screenshot is scaled to 640×480.
QVariant CManualBrowser::loadResource(int type, const QUrl &name)
{
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("shot")) {
        const QString file = QFileInfo(name.path()).fileName();
        for (const QString &folder : m_folders) {
            QImage image(QDir(folder).filePath(file));
            if (!image.isNull()) {
                ++m_found;
                // Large windows are shown at a readable width.
                return image.width() > 640 ? image.scaledToWidth(640, Qt::SmoothTransformation) : image;
            }
        }
        // A screenshot found in no folder becomes a 1×1 transparent image and leaves m_found
        // unchanged.
        QImage none(1, 1, QImage::Format_ARGB32);
        none.fill(Qt::transparent);
        return none;
    }
    // Pages and all other resources go to QTextBrowser, which resolves relative names through the
    // search paths set below.
    return QTextBrowser::loadResource(type, name);
}

// The folder named by VELMO_SCREENSHOTS comes first when set, then two folders relative to the
// program. None is checked for existence; a missing folder only yields null images.
QStringList CHelp_Window::ScreenshotFolders(const QString &programFolder)
{
    QStringList folders;
    if (const QString named = qEnvironmentVariable("VELMO_SCREENSHOTS"); !named.isEmpty())
        folders << named;
    const QDir program(programFolder);
    folders << program.absoluteFilePath(QStringLiteral("../tests"))                    // build folder
            << program.absoluteFilePath(QStringLiteral("../share/velmo/screenshots")); // installed
    return folders;
}

CHelp_Window::CHelp_Window(const QString &programFolder, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Velmo Help"));
    // Closing only hides the window, so ShowManual can find it and reuse it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(980, 680);

    auto *splitter = new QSplitter(this);
    auto *side = new QWidget(splitter);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("Contents"), side));
    m_ui.contents = new QListWidget(side);
    for (const ManualPage &page : ManualPages()) {
        auto *item = new QListWidgetItem(page.title, m_ui.contents);
        item->setData(Qt::UserRole, page.file);
    }
    sideLayout->addWidget(m_ui.contents, 3);
    sideLayout->addWidget(new QLabel(QStringLiteral("Search"), side));
    m_ui.search = new QLineEdit(side);
    m_ui.search->setPlaceholderText(QStringLiteral("Words to find"));
    m_ui.search->setClearButtonEnabled(true);
    sideLayout->addWidget(m_ui.search);
    m_ui.results = new QListWidget(side);
    sideLayout->addWidget(m_ui.results, 2);

    m_ui.browser = new CManualBrowser(ScreenshotFolders(programFolder), splitter);
    // Relative resource names inside pages resolve under ":/manual".
    m_ui.browser->setSearchPaths({QStringLiteral(":/manual")});
    splitter->addWidget(side);
    splitter->addWidget(m_ui.browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 720});
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    // Both a click and keyboard activation open the page.
    connect(m_ui.contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { ShowPage(item->data(Qt::UserRole).toString()); });
    connect(m_ui.contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ShowPage(item->data(Qt::UserRole).toString()); });
    connect(m_ui.search, &QLineEdit::returnPressed, this, [this] { Search(m_ui.search->text()); });
    // After a result opens, the browser moves to the first word of the last search.
    const auto openResult = [this](QListWidgetItem *item) {
        ShowPage(item->data(Qt::UserRole).toString());
        m_ui.browser->find(m_lastQuery.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
    };
    connect(m_ui.results, &QListWidget::itemClicked, this, openResult);
    connect(m_ui.results, &QListWidget::itemActivated, this, openResult);
    // Pages reached through links inside the manual also update the contents selection.
    connect(m_ui.browser, &QTextBrowser::sourceChanged, this, &CHelp_Window::SyncContents);

    ShowPage(QStringLiteral("index.html"));
}

void CHelp_Window::ShowPage(const QString &file)
{
    m_ui.browser->setSource(QUrl(QString::fromLatin1(kRoot) + file));
}

QString CHelp_Window::CurrentPage() const
{
    return QFileInfo(m_ui.browser->source().path()).fileName();
}

void CHelp_Window::SyncContents(const QUrl &source)
{
    // A page with no contents row leaves the selection as it was. Signals are blocked while the
    // row is set.
    const QString page = QFileInfo(source.path()).fileName();
    for (int row = 0; row < m_ui.contents->count(); ++row)
        if (m_ui.contents->item(row)->data(Qt::UserRole).toString() == page) {
            const QSignalBlocker quiet(m_ui.contents);
            m_ui.contents->setCurrentRow(row);
        }
}

// For example, "send  modem" becomes the words "send" and "modem". A page matches only if its text
// holds both, case-insensitively and as substrings, so "sending" counts. A blank query clears the
// results and returns an empty list.
QStringList CHelp_Window::Search(const QString &query)
{
    m_lastQuery = query.simplified();
    m_ui.results->clear();
    const QStringList words = m_lastQuery.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList found;
    if (words.isEmpty())
        return found;
    for (const ManualPage &page : ManualPages()) {
        const QString text = PageText(page.file);
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&text](const QString &word) { return text.contains(word, Qt::CaseInsensitive); });
        if (!all)
            continue;
        auto *item = new QListWidgetItem(page.title, m_ui.results);
        item->setData(Qt::UserRole, page.file);
        found << page.file;
    }
    // The placeholder has no item flags, so it cannot be clicked or activated and never reaches
    // openResult.
    if (found.isEmpty()) {
        auto *none = new QListWidgetItem(QStringLiteral("No page holds \"%1\".").arg(m_lastQuery), m_ui.results);
        none->setFlags(Qt::NoItemFlags);
        return found;
    }
    // The first hit is selected, shown and searched for its first word at once.
    m_ui.results->setCurrentRow(0);
    ShowPage(found.first());
    m_ui.browser->find(words.first());
    return found;
}

// findChild searches all of the parent's descendants. With no parent, every call creates a new
// window.
void ShowManual(const QString &programFolder, const QString &page, QWidget *parent)
{
    // One manual window per parent, raised again when asked twice.
    auto *window = parent ? parent->findChild<CHelp_Window *>() : nullptr;
    if (!window) {
        window = new CHelp_Window(programFolder, parent);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    window->ShowPage(page);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace velmo::ui
