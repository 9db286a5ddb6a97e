#pragma once
// The manual: pages shipped inside the program, a contents list, a search
// over every page, and links between pages. Screenshots made by the window
// tests are shown when found next to the program; the text stands without them.

#include <QDialog>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

class QLineEdit;
class QListWidget;

namespace velmo::ui {

// The manual's pages, in contents order: resource file name and title.
struct ManualPage {
    QString file;
    QString title;
};
QList<ManualPage> ManualPages();

// The page the "Contact us" links open.
inline constexpr const char *kSupportPage = "support.html";

// Shows pages from the manual's resources; "shot:NAME.png" images come from
// the screenshot folders, or show as nothing when no test has made them.
class CManualBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit CManualBrowser(QStringList screenshotFolders, QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // How many screenshots the current page found.
    int FoundScreenshots() const { return m_found; }

private:
    QStringList m_folders;
    int m_found = 0;
};

class CHelp_Window : public QDialog {
    Q_OBJECT
public:
    // programFolder: where the running program is; screenshots are looked
    // for in the build's test folder and in the installed share folder.
    explicit CHelp_Window(const QString &programFolder, QWidget *parent = nullptr);

    void ShowPage(const QString &file);
    // Lists the pages whose text holds every word of the query and opens the
    // first, with the word selected. Returns the matching page files.
    QStringList Search(const QString &query);
    QString CurrentPage() const;

    struct Controls {
        QListWidget *contents = nullptr;
        QLineEdit *search = nullptr;
        QListWidget *results = nullptr;
        CManualBrowser *browser = nullptr;
    };
    const Controls &Ui() const { return m_ui; }

    static QStringList ScreenshotFolders(const QString &programFolder);

private:
    // The page is the signal's: the browser's own source may not be set yet.
    void SyncContents(const QUrl &source);
    Controls m_ui;
    QString m_lastQuery;
};

// Opens the manual at a page, one window at a time per parent.
void ShowManual(const QString &programFolder, const QString &page, QWidget *parent);

} // namespace velmo::ui
