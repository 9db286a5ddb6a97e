/*
 * Loads phone numbers into the recipient list from a text file or from chosen columns of a
 * workbook sheet. Run refuses when the list is busy or a number is still typed in, asks whether to
 * replace or append, takes a file and picks a reader by suffix. RunImport drives a CImportJob with
 * the reader and spins a local event loop, so each delivered batch goes to one CNumberInserter on
 * this thread while the window keeps processing events. Afterwards the counts go to importDone,
 * and the reader's error or a "nothing added" note is shown.
 */
#include "ui/CContactsFileImport.h"

#include "messages/ImportJob.h"
#include "messages/NumberImport.h"
#include "messages/WorkbookImport.h"
#include "ui/CSelect_Excel_Sheet_Dlg.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace velmo::ui {
namespace {

using messages::CImportJob;
using messages::RecipientRow;

// Runs `reader` on a worker and inserts each batch of numbers it delivers
// here, on the list's thread, as it arrives. Returns the reader's outcome.
CImportJob::Outcome RunImport(CImportJob::LineReader reader, messages::CNumberInserter &inserter)
{
    CImportJob job(CImportJob::WithLines{}, std::move(reader));
    // The local loop keeps the thread handling events, and queued Batch and Finished calls among
    // them, until Finished quits it.
    QEventLoop loop;
    CImportJob::Outcome outcome;
    QObject::connect(&job, &CImportJob::Batch, &loop,
                     [&inserter](const QList<RecipientRow> &rows, const QList<qint64> &lines) {
                         QStringList numbers;
                         numbers.reserve(rows.size());
                         for (const RecipientRow &row : rows)
                             numbers << row.Number;
                         // An empty line list means the batch came from the workbook reader, so it
                         // is added without file line numbers.
                         if (lines.isEmpty())
                             inserter.Add(numbers);
                         else
                             inserter.Add(numbers, lines);
                     });
    // Finished is the only place that stores the outcome and quits the loop, so exec below returns
    // just after the job reports its end.
    QObject::connect(&job, &CImportJob::Finished, &loop, [&](bool ok, const QString &error) {
        outcome = {ok, error};
        loop.quit();
    });
    job.Start();
    loop.exec();
    return outcome;
}

// The refused lines keep their line in the file.
CImportJob::LineReader TextFileReader(const QString &path)
{
    // Each batch from ReadNumberFileLines becomes rows with an empty message, and deliver's answer
    // is handed back to the reader unchanged.
    return [path](const auto &deliver) {
        const messages::NumberFileResult result = messages::ReadNumberFileLines(
            path, [&deliver](const QStringList &batch, const QList<qint64> &lines) {
                QList<RecipientRow> rows;
                rows.reserve(batch.size());
                for (const QString &number : batch)
                    rows.append({number, QString()});
                return deliver(rows, lines);
            });
        // Both a complete read and a stopped one count as success with no error text; any other
        // status carries the reader's error.
        const bool ok = result.status == messages::NumberFileStatus::Read
            || result.status == messages::NumberFileStatus::Stopped;
        return CImportJob::Outcome{ok, ok ? QString() : result.error};
    };
}

// A workbook's refusals are numbered by their place among the numbers read.
CImportJob::LineReader WorkbookColumnsReader(const QString &path, int sheet, const QList<int> &columns)
{
    return [path, sheet, columns](const auto &deliver) {
        const messages::WorkbookReadResult result = messages::ReadWorkbookNumbers(
            path, sheet, columns, [&deliver](const QList<RecipientRow> &rows) { return deliver(rows, {}); }, true);
        const bool ok = result.status == messages::WorkbookReadStatus::Read
            || result.status == messages::WorkbookReadStatus::Stopped;
        return CImportJob::Outcome{ok, ok ? QString() : result.error};
    };
}

} // namespace

CContactsFileImport::CContactsFileImport(const CListContext &ctx) : m_ctx(ctx) {}

QString CContactsFileImport::StartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty path or a missing desktop folder falls back to the home folder.
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return desktop;
    return QDir::homePath();
}

int CContactsFileImport::Run()
{
    messages::CRecipientList &list = m_ctx.list;
    app::CMessageService &say = m_ctx.messages;
    // A busy list makes the command return 0 with no message.
    if (list.ListBusy)
        return 0;
    // A number still typed in the field must go to the list first, so the command stops there and
    // puts the focus back on the field.
    if (m_ctx.numberFieldText && !m_ctx.numberFieldText().isEmpty()) {
        say.Inform(QString::fromLatin1(kInsertEnteredNumberText));
        if (m_ctx.focusNumberField)
            m_ctx.focusNumberField();
        return 0;
    }
    if (m_ctx.clearNumberField)
        m_ctx.clearNumberField();
    // The composer text is taken once, before any dialog, and every row inserted by this run gets
    // it.
    const QString message = m_ctx.composerText ? m_ctx.composerText() : QString();

    bool replace = false;
    // The question comes only when the list already has rows. Cancel, or closing the box, returns
    // 0 with nothing changed.
    if (list.RowCount() > 0) {
        // No (append) is the default: a stray Enter never empties the list.
        switch (say.ShowWithDefault(QString::fromUtf8(kReplaceOrAppendText), QStringLiteral("Information"),
                                    app::MessageIcon::Question, app::MessageButtons::YesNoCancel,
                                    app::MessageAnswer::No)) {
        case app::MessageAnswer::Yes:
            // Emptied only once a chosen file is open and its numbers arrive:
            // a cancel or a refused file leaves the list as it was.
            replace = true;
            break;
        case app::MessageAnswer::No:
            break;
        default:
            return 0;
        }
    }

    // From here the window is disabled. End is called before each message below, so every message
    // box comes up over an enabled window.
    CWindowWork work(m_ctx, QString::fromLatin1(kImportingContactsText));
    const QString path = m_ctx.files.OpenFileName(QStringLiteral("Open"), StartFolder(),
                                                  QString::fromLatin1(kContactsFileFilter));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return 0;
    if (!QFileInfo::exists(path)) {
        work.End();
        say.Warn(QString::fromLatin1(kFileNotFoundText));
        return 0;
    }

    messages::CNumberInserter inserter(list, message, 0);
    if (replace)
        inserter.ReplaceList();
    CImportJob::Outcome outcome;
    // The suffix is lowercased, so "Numbers.TXT" takes the text reader just as "numbers.txt" does.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("txt")) {
        outcome = RunImport(TextFileReader(path), inserter);
    } else if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) {
        messages::SheetOutline outline;
        // The sheet names are read off the window thread. A non-empty error skips the sheet dialog
        // and is reported through the failed outcome.
        RunOnWorker([&outline, path] { outline = messages::ReadSheetNames(path); });
        if (!outline.error.isEmpty()) {
            outcome = {false, outline.error};
        } else {
            CSelect_Excel_Sheet_Dlg dialog(path, outline.sheets, say, m_ctx.window);
            // Cancelling the sheet choice returns 0 before any row is read.
            if (dialog.exec() != QDialog::Accepted)
                return 0;
            outcome = RunImport(WorkbookColumnsReader(path, dialog.ChosenSheet(), dialog.ChosenColumns()), inserter);
        }
    } else {
        work.End();
        say.Inform(QString::fromLatin1(kInvalidFileText));
        return 0;
    }

    // The counts go to importDone whether the read succeeded or not; only then is the error, or
    // the zero-added note, shown.
    inserter.Finish();
    work.End();
    if (m_ctx.importDone)
        m_ctx.importDone(inserter.Counts());
    if (!outcome.ok)
        ShowWorkbookError(say, outcome.error); // the text reader's refusals take the caption "Message" there too
    else if (inserter.Added() == 0)
        say.Inform(messages::NothingAddedText(inserter.Counts()));
    return inserter.Added();
}

void LoadContactsFromFile(const CListContext &ctx)
{
    // The number of added rows that Run returns is not used here.
    CContactsFileImport(ctx).Run();
}

} // namespace velmo::ui
