#pragma once
// "Dynamic Message Import Wizard": rows of the recipient list from an Excel
// sheet, either numbers with their own messages (one number column, one
// message column) or one personalised message per row built from a template
// with column placeholders.
//
// Page 1 chooses the mode, page 2 the file, sheet and columns, page 3 (the
// personalised mode only) the template. The sheet is read on a worker; rows
// reach the list on the window thread, batch by batch, inserted at the top in
// reading order, while the wizard and the main window stay disabled.

#include "messages/WorkbookImport.h"
#include "ui/ListContext.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace velmo::messages {
class CImportJob;
class CNumberInserter;
} // namespace velmo::messages

namespace velmo::ui {

class CHyperlinkLabel;
class CReading_Progress_Dlg;
class CWaitWindow;

class CDynamic_Message_Import_Wizard : public QDialog {
    Q_OBJECT
public:
    enum class Mode { NumbersAndMessages, Personalised };
    enum class Page { Choice, File, Template };

    // The wizard over `ctx.window` (its parent unless another is given).
    explicit CDynamic_Message_Import_Wizard(const CListContext &ctx, QWidget *parent = nullptr);
    ~CDynamic_Message_Import_Wizard() override;

    // Opens the wizard as a modal dialog and returns when it closes.
    static void RunImportWizard(const CListContext &ctx);

    struct Controls {
        // page 1
        QRadioButton *importNumbers = nullptr;
        QRadioButton *personalise = nullptr;
        CHyperlinkLabel *help = nullptr;
        // page 2
        QLabel *helpText = nullptr;
        QLineEdit *path = nullptr;
        QPushButton *browse = nullptr;
        QLabel *sheetLabel = nullptr;
        QComboBox *sheets = nullptr;
        QComboBox *numberColumn = nullptr;   // numbers with messages
        QComboBox *messageColumn = nullptr;  // numbers with messages
        QListWidget *numberColumns = nullptr; // personalised: checkable
        QCheckBox *selectAll = nullptr;       // personalised
        // page 3
        QTableWidget *columnTable = nullptr;
        QPlainTextEdit *messageTemplate = nullptr;
        QPushButton *useColumn = nullptr;
        QPushButton *showExample = nullptr;
        // the wizard's buttons: "Back", "Continue"/"Finish"/"Next", "Close"
        QPushButton *back = nullptr;
        QPushButton *next = nullptr;
        QPushButton *close = nullptr;
    };
    const Controls &Ui() const { return m_ui; }

    Mode CurrentMode() const;
    Page CurrentPage() const { return m_page; }
    bool IsReading() const { return m_job != nullptr; }
    CReading_Progress_Dlg *ProgressWindow() const { return m_progress; }

    // Puts the placeholder of the column table's selected line into the
    // template: over the selected text, or at the caret.
    void InsertPlaceholder();
    // Shows "Example of personalized Dynamic Message".
    void ShowPersonalisedExample();

    // Closing is refused while a sheet is being read.
    void reject() override;

private:
    // What a read of the sheet does: hands candidate rows to the sink and its
    // position to the progress callback. Runs on the worker.
    using SheetRead = std::function<messages::WorkbookReadResult(const messages::CandidateSink &,
                                                                 const messages::ReadProgress &)>;
    struct Record {
        qint64 row = 0;
        qint64 total = 0;
        QString number;
        QString message;
    };

    QWidget *BuildChoicePage();
    QWidget *BuildFilePage();
    QWidget *BuildTemplatePage();

    void ShowPage(Page page);
    void GoOn();
    void GoBack();
    void Browse();
    void ClearSheets();
    void ClearColumns();
    void SheetChosen(int index);
    void SelectAllToggled(bool checked);
    void FollowNumberColumnChecks();
    QList<int> CheckedNumberColumns() const;
    bool Refuse(const QString &text, QWidget *focus);
    bool RefusedFileAndSheet();
    bool RefusedNumberAndMessageColumns();
    bool RefusedNumberColumns();
    void ShowTemplatePage();
    void ShowReadError(const QString &error);

    void ImportNumbersAndMessages(const QString &path, int sheet, int numberColumn, int messageColumn);
    void CreatePersonalisedMessages(const QString &path, int sheet, const QList<int> &numberColumns,
                                    const QString &messageTemplate);
    void StartReading(SheetRead read);
    void SetReading(bool reading);
    void ShowRecord(const Record &record);
    void ReadingEnded(const messages::WorkbookReadResult &result);

    CListContext m_ctx;
    Controls m_ui;
    Page m_page = Page::Choice;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_numberAndMessageBox = nullptr;
    QWidget *m_numberColumnsBox = nullptr;
    QStringList m_columnNames; // of the chosen sheet, at most 10
    bool m_followingChecks = false;

    CWaitWindow *m_wait = nullptr;
    CReading_Progress_Dlg *m_progress = nullptr;
    messages::CImportJob *m_job = nullptr;
    std::unique_ptr<messages::CNumberInserter> m_inserter;
    bool m_listWasBusy = false;
};

} // namespace velmo::ui
