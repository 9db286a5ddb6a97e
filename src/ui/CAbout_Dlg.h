#pragma once
// "About Us": the program's name, version and licence, and the libraries it
// is built on with their licences.

#include <QDialog>

class QTextBrowser;

namespace velmo::ui {

class CAbout_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CAbout_Dlg(QWidget *parent = nullptr);
    QTextBrowser *Text() const { return m_text; }

    // The dialog's text, also for tests.
    static QString AboutHtml();

private:
    QTextBrowser *m_text = nullptr;
};

} // namespace velmo::ui
