#pragma once
// The dialog that ends an export: the result text, the path and the offer to
// open the written file with the desktop's program for it.

#include "app/MessageService.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace velmo::ui {

inline const char *const kFileExportedText = "File has been exported successfully.";
inline const char *const kDoesNotExistText = "Does not exist.";

class CExport_Done_Dlg : public QDialog {
    Q_OBJECT
public:
    // Opens a file; false with a sentence for the user when it cannot.
    using Opener = std::function<bool(const QString &path, QString *error)>;

    // `opener` defaults to the desktop's (platform::OpenWithDesktop).
    CExport_Done_Dlg(const QString &text, const QString &path, app::CMessageService &messages,
                     QWidget *parent = nullptr, Opener opener = {});

    QLabel *TextLabel() const { return m_text; }
    QLabel *PathLabel() const { return m_path; }
    QCheckBox *OpenBox() const { return m_open; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void OnOk();

    QString m_file;
    app::CMessageService &m_messages;
    Opener m_opener;
    QLabel *m_text = nullptr;
    QLabel *m_path = nullptr;
    QCheckBox *m_open = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Shows the dialog modally.
void ShowExportDone(const QString &text, const QString &path, app::CMessageService &messages,
                    QWidget *parent = nullptr);

} // namespace velmo::ui
