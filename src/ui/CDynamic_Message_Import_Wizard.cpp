/*
 * Runs a paged wizard that imports numbers with their messages from two workbook columns, or
 * builds one personalised message per row from a template over chosen number columns. GoOn checks
 * each page through the Refused helpers, and on Finish hands a read function to StartReading.
 * StartReading runs it in a CImportJob: batches reach a CNumberInserter on this thread, throttled
 * progress is posted to ShowRecord, and Finished leads to ReadingEnded. SetReading keeps the
 * wizard and its opener disabled, and the list busy, from the start of a read to its end.
 */
#include "ui/CDynamic_Message_Import_Wizard.h"

#include "messages/ImportJob.h"
#include "messages/NumberImport.h"
#include "messages/ProgressThrottle.h"
#include "ui/CHelp_Window.h"
#include "ui/CHyperlinkLabel.h"
#include "ui/CPersonalised_Example_Dlg.h"
#include "ui/CReading_Progress_Dlg.h"
#include "ui/CWaitWindow.h"
#include "ui/LayoutSpacing.h"
#include "ui/WindowWork.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmo::ui {

// Rows below the header that the column proposal looks at.
constexpr int kSampleRows = 50;


using messages::WorkbookReadResult;
using messages::WorkbookReadStatus;

namespace {

const char *const kNumbersHelpText =
    "Browse the location of Excel file to import contact numbers and their respective SMS texts. \n\nNote:\n"
    "1. Maximum of 50,000 records in a single sheet are supported at a time.\n"
    "2. Each message may be of maximum 1600 characters.";
const char *const kPersonalisedHelpText =
    "Browse the location of Excel file which you want to use to create dynamic and personalized message for each "
    "contact by using data of its various columns.\n\nNote:\n"
    "1. Maximum of 10 Column in a single sheet are supported at a time.\n"
    "2. Maximum of 50,000 records in a single sheet are supported.\n"
    "3. Each message may be of maximum 1600 characters.";
const char *const kNumbersSheetText = "Please select the sheet containing phone numbers and messages:";
const char *const kPersonalisedSheetText =
    "Select the sheet containing phone numbers and data to create dynamic messages:";

const char *const kInvalidPathText = "Please select a valid file path.";
const char *const kNoSheetText = "Please select a valid excel file there is no sheet.";
const char *const kChooseSheetText = "Please select a Sheet.";
const char *const kNoColumnText = "Please select a valid sheet there is no column.";
const char *const kChooseNumberColumnText = "Please select a column for Mobile number.";
const char *const kChooseMessageColumnText = "Please select a column for Message.";
const char *const kNoNumberColumnsText = "There is no column.\n\nOR\n\nNo column is selected.";
const char *const kChooseRecordText = "Please select a record from the list to continue.";

// The message literals are UTF-8, so they are converted as such.
QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

// Plain-text format keeps the label text from ever being read as rich text.
QLabel *PlainLabel(const char *text, QWidget *parent)
{
    auto *label = new QLabel(Text(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}


} // namespace

CDynamic_Message_Import_Wizard::CDynamic_Message_Import_Wizard(const CListContext &ctx, QWidget *parent)
    : QDialog(parent ? parent : ctx.window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("CDynamic_Message_Import_Wizard"));
    setWindowTitle(QStringLiteral("Dynamic Message Import Wizard"));

    auto *layout = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    // The pages are added in the order Choice, File, Template, so their indices are the 0, 1 and 2
    // that ShowPage sets.
    m_pages->addWidget(BuildChoicePage());
    m_pages->addWidget(BuildFilePage());
    m_pages->addWidget(BuildTemplatePage());
    layout->addWidget(m_pages, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ui.back = new QPushButton(QStringLiteral("Back"), this);
    m_ui.next = new QPushButton(QStringLiteral("Continue"), this);
    m_ui.close = new QPushButton(QStringLiteral("Close"), this);
    // As the default button, Continue is what Enter presses.
    m_ui.next->setDefault(true);
    buttons->addWidget(m_ui.back);
    buttons->addWidget(m_ui.next);
    buttons->addWidget(m_ui.close);
    layout->addLayout(buttons);
    connect(m_ui.back, &QPushButton::clicked, this, &CDynamic_Message_Import_Wizard::GoBack);
    connect(m_ui.next, &QPushButton::clicked, this, &CDynamic_Message_Import_Wizard::GoOn);
    // Close goes through reject, so it is refused while a read runs, just like Escape.
    connect(m_ui.close, &QPushButton::clicked, this, &CDynamic_Message_Import_Wizard::reject);

    // The wait and progress windows are children of the wizard; SetReading re-enables them after
    // disabling the wizard.
    m_wait = new CWaitWindow(this);
    m_progress = new CReading_Progress_Dlg(this);
    setMinimumSize(560, 420);
    GiveLayoutsSpacing(this);
    ShowPage(Page::Choice);
}

CDynamic_Message_Import_Wizard::~CDynamic_Message_Import_Wizard()
{
    if (!m_job)
        return;
    // The worker posts to this window: it must be gone first. The windows it
    // held disabled are given back; rows still in flight are dropped.
    delete m_job;
    m_job = nullptr;
    SetReading(false);
}

void CDynamic_Message_Import_Wizard::RunImportWizard(const CListContext &ctx)
{
    // exec blocks until the wizard closes; a job still running is torn down by the destructor when
    // the wizard goes out of scope.
    CDynamic_Message_Import_Wizard wizard(ctx);
    wizard.exec();
}

QWidget *CDynamic_Message_Import_Wizard::BuildChoicePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_ui.importNumbers =
        new QRadioButton(QStringLiteral("Import Numbers and their respective messages from EXCEL File."), page);
    m_ui.personalise = new QRadioButton(
        QStringLiteral("On the basis of EXCEL file contents, create personalized Dynamic messages."), page);
    // The group makes the two choices exclusive, and importing numbers is the default.
    auto *group = new QButtonGroup(page);
    group->addButton(m_ui.importNumbers);
    group->addButton(m_ui.personalise);
    m_ui.importNumbers->setChecked(true);
    layout->addStretch(1);
    layout->addWidget(m_ui.importNumbers);
    layout->addSpacing(10);
    layout->addWidget(m_ui.personalise);
    layout->addStretch(2);
    m_ui.help = new CHyperlinkLabel(QStringLiteral("Need help? Click here to contact us."), page);
    connect(m_ui.help, &CHyperlinkLabel::clicked, this, [this] {
        ShowManual(QCoreApplication::applicationDirPath(), QString::fromLatin1(kSupportPage), this);
    });
    layout->addWidget(m_ui.help, 0, Qt::AlignLeft);
    return page;
}

QWidget *CDynamic_Message_Import_Wizard::BuildFilePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_ui.helpText = new QLabel(page);
    m_ui.helpText->setTextFormat(Qt::PlainText);
    m_ui.helpText->setWordWrap(true);
    layout->addWidget(m_ui.helpText);

    auto *file = new QHBoxLayout;
    file->addWidget(PlainLabel("File Path :", page));
    m_ui.path = new QLineEdit(page);
    // The path comes from "Browse", which also reads the sheet names.
    m_ui.path->setReadOnly(true);
    // Shown as what it is: a box that only "Browse" fills.
    m_ui.path->setFocusPolicy(Qt::NoFocus);
    // The window background makes the read-only path box look unlike an editable field.
    m_ui.path->setBackgroundRole(QPalette::Window);
    m_ui.path->setToolTip(QStringLiteral("Choose the file with Browse."));
    file->addWidget(m_ui.path, 1);
    m_ui.browse = new QPushButton(QStringLiteral("Browse"), page);
    file->addWidget(m_ui.browse);
    layout->addLayout(file);
    connect(m_ui.browse, &QPushButton::clicked, this, &CDynamic_Message_Import_Wizard::Browse);

    m_ui.sheetLabel = new QLabel(page);
    m_ui.sheetLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_ui.sheetLabel);
    m_ui.sheets = new QComboBox(page);
    layout->addWidget(m_ui.sheets);
    // Choosing a sheet reads its columns. Browse and ClearSheets block this box's signals, so
    // filling or clearing it starts no read.
    connect(m_ui.sheets, &QComboBox::currentIndexChanged, this, &CDynamic_Message_Import_Wizard::SheetChosen);

    // Only one of the two column boxes is shown at a time, chosen by the mode in ShowPage.
    m_numberAndMessageBox = new QWidget(page);
    auto *columns = new QVBoxLayout(m_numberAndMessageBox);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(PlainLabel("Select the column containing phone numbers:", m_numberAndMessageBox));
    m_ui.numberColumn = new QComboBox(m_numberAndMessageBox);
    columns->addWidget(m_ui.numberColumn);
    columns->addWidget(PlainLabel("Select the column containing messages:", m_numberAndMessageBox));
    m_ui.messageColumn = new QComboBox(m_numberAndMessageBox);
    columns->addWidget(m_ui.messageColumn);
    columns->addStretch(1);
    layout->addWidget(m_numberAndMessageBox, 1);

    m_numberColumnsBox = new QWidget(page);
    auto *numbers = new QVBoxLayout(m_numberColumnsBox);
    numbers->setContentsMargins(0, 0, 0, 0);
    numbers->addWidget(PlainLabel("Please select Column(s) containing Mobile Numbers:", m_numberColumnsBox));
    m_ui.selectAll = new QCheckBox(QStringLiteral("Select All"), m_numberColumnsBox);
    numbers->addWidget(m_ui.selectAll);
    m_ui.numberColumns = new QListWidget(m_numberColumnsBox);
    numbers->addWidget(m_ui.numberColumns, 1);
    layout->addWidget(m_numberColumnsBox, 1);
    // clicked comes only from the user, so setChecked in FollowNumberColumnChecks or ClearColumns
    // never checks or unchecks every column.
    connect(m_ui.selectAll, &QCheckBox::clicked, this, &CDynamic_Message_Import_Wizard::SelectAllToggled);
    // Any check change in the list brings the Select All box back in step with it.
    connect(m_ui.numberColumns, &QListWidget::itemChanged, this,
            &CDynamic_Message_Import_Wizard::FollowNumberColumnChecks);
    return page;
}

QWidget *CDynamic_Message_Import_Wizard::BuildTemplatePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(PlainLabel("Selected File Column Information :", page));
    m_ui.columnTable = new QTableWidget(0, 3, page);
    m_ui.columnTable->setHorizontalHeaderLabels(
        {QStringLiteral("S.No."), QStringLiteral("Column"), QStringLiteral("Represent as")});
    m_ui.columnTable->verticalHeader()->hide();
    QHeaderView *header = m_ui.columnTable->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_ui.columnTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.columnTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited: a double-click inserts the row's placeholder instead.
    m_ui.columnTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_ui.columnTable, 1);
    connect(m_ui.columnTable, &QTableWidget::cellDoubleClicked, this,
            &CDynamic_Message_Import_Wizard::InsertPlaceholder);

    layout->addWidget(PlainLabel("Please create dynamic message here :", page));
    m_ui.messageTemplate = new QPlainTextEdit(page);
    layout->addWidget(m_ui.messageTemplate, 1);

    auto *buttons = new QHBoxLayout;
    m_ui.useColumn = new QPushButton(QStringLiteral("Use Column"), page);
    m_ui.showExample = new QPushButton(QStringLiteral("Show me an Example"), page);
    buttons->addWidget(m_ui.useColumn);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.showExample);
    layout->addLayout(buttons);
    connect(m_ui.useColumn, &QPushButton::clicked, this, &CDynamic_Message_Import_Wizard::InsertPlaceholder);
    connect(m_ui.showExample, &QPushButton::clicked, this,
            &CDynamic_Message_Import_Wizard::ShowPersonalisedExample);
    return page;
}

CDynamic_Message_Import_Wizard::Mode CDynamic_Message_Import_Wizard::CurrentMode() const
{
    // The mode is read from the radio button each time, so going back and switching it changes
    // what the file page shows.
    return m_ui.personalise->isChecked() ? Mode::Personalised : Mode::NumbersAndMessages;
}

void CDynamic_Message_Import_Wizard::ShowPage(Page page)
{
    m_page = page;
    const bool numbers = CurrentMode() == Mode::NumbersAndMessages;
    switch (page) {
    case Page::Choice:
        m_pages->setCurrentIndex(0);
        m_ui.back->hide();
        m_ui.next->setText(QStringLiteral("Continue"));
        break;
    case Page::File:
        // In the numbers mode the file page is the last one and its button imports, so it reads
        // "Finish"; the personalised mode goes on to the template page with "Next".
        m_ui.helpText->setText(Text(numbers ? kNumbersHelpText : kPersonalisedHelpText));
        m_ui.sheetLabel->setText(Text(numbers ? kNumbersSheetText : kPersonalisedSheetText));
        m_numberAndMessageBox->setVisible(numbers);
        m_numberColumnsBox->setVisible(!numbers);
        m_pages->setCurrentIndex(1);
        m_ui.back->show();
        m_ui.next->setText(numbers ? QStringLiteral("Finish") : QStringLiteral("Next"));
        break;
    case Page::Template:
        m_pages->setCurrentIndex(2);
        m_ui.back->show();
        m_ui.next->setText(QStringLiteral("Finish"));
        break;
    }
}

void CDynamic_Message_Import_Wizard::GoOn()
{
    // While a read runs, Continue does nothing.
    if (IsReading())
        return;
    switch (m_page) {
    case Page::Choice:
        ShowPage(Page::File);
        return;
    case Page::File:
        // Each Refused helper, on refusing, has already told the user why and moved the focus.
        if (RefusedFileAndSheet())
            return;
        if (CurrentMode() == Mode::NumbersAndMessages) {
            if (RefusedNumberAndMessageColumns())
                return;
            // The column indices point into the column list that SheetChosen capped and filled.
            ImportNumbersAndMessages(m_ui.path->text(), m_ui.sheets->currentIndex(),
                                     m_ui.numberColumn->currentIndex(), m_ui.messageColumn->currentIndex());
            return;
        }
        if (RefusedNumberColumns())
            return;
        ShowTemplatePage();
        return;
    case Page::Template: {
        const QString messageTemplate = m_ui.messageTemplate->toPlainText();
        // An empty template is refused, with the focus put back on the editor.
        if (messageTemplate.isEmpty()) {
            Refuse(Text(messages::kEnterMessageText), m_ui.messageTemplate);
            return;
        }
        CreatePersonalisedMessages(m_ui.path->text(), m_ui.sheets->currentIndex(), CheckedNumberColumns(),
                                   messageTemplate);
        return;
    }
    }
}

void CDynamic_Message_Import_Wizard::GoBack()
{
    if (IsReading())
        return;
    // Back from Template goes to File, and from File to Choice; Choice has no Back button.
    ShowPage(m_page == Page::Template ? Page::File : Page::Choice);
}

void CDynamic_Message_Import_Wizard::reject()
{
    // While a read runs, Close and Escape are ignored.
    if (IsReading())
        return;
    QDialog::reject();
}

void CDynamic_Message_Import_Wizard::Browse()
{
    const QString path =
        m_ctx.files.OpenFileName(QStringLiteral("Open"), QString(), QStringLiteral("Excel Files(*.xls *.xlsx)"));
    // A cancelled dialog keeps the previous path, sheets and columns.
    if (path.isEmpty())
        return;
    m_ui.path->setText(path);
    // The old sheets and columns are cleared before the new file is read, so a failed read leaves
    // none of them behind.
    ClearSheets();
    // The sheet names are read on the window thread, under a wait cursor that is restored before
    // any error box shows.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const messages::SheetOutline outline = messages::ReadSheetNames(path);
    QApplication::restoreOverrideCursor();
    if (!outline.error.isEmpty()) {
        ShowReadError(outline.error);
        return;
    }
    // Adding the names emits no index change, so no sheet is read here.
    const QSignalBlocker quiet(m_ui.sheets);
    m_ui.sheets->addItems(outline.sheets);
    // No sheet is taken for the user: choosing one reads its columns.
    m_ui.sheets->setCurrentIndex(-1);
}

void CDynamic_Message_Import_Wizard::ClearSheets()
{
    // The blocker stops clear from calling SheetChosen; ClearColumns is called directly instead.
    const QSignalBlocker quiet(m_ui.sheets);
    m_ui.sheets->clear();
    ClearColumns();
}

void CDynamic_Message_Import_Wizard::ClearColumns()
{
    m_columnNames.clear();
    m_ui.numberColumn->clear();
    m_ui.messageColumn->clear();
    // The blocker keeps FollowNumberColumnChecks from running as the list is emptied; setChecked
    // on Select All emits no clicked.
    const QSignalBlocker quiet(m_ui.numberColumns);
    m_ui.numberColumns->clear();
    m_ui.selectAll->setChecked(false);
}

void CDynamic_Message_Import_Wizard::SheetChosen(int index)
{
    ClearColumns();
    // An index of -1, after Browse or a clear, leaves nothing to read.
    if (index < 0)
        return;
    QString error;
    QStringList names;
    QList<QStringList> firstRows;
    {
        // A sheet's used range may take the whole sheet to find: on a worker,
        // with the wait window, as the sheet dialog reads it.
        CWindowWork work(this, nullptr, QString::fromLatin1(messages::kReadingSheetText));
        const QString path = m_ui.path->text();
        // firstRows gets up to kSampleRows data rows for the column proposal. The braces close the
        // wait window before an error or the columns are shown.
        RunOnWorker([&, path] { names = messages::ReadSheetColumns(path, index, &error, &firstRows, kSampleRows); });
    }
    if (!error.isEmpty()) {
        ShowReadError(error);
        return;
    }
    // Only the first kWizardMaxColumns names are kept. Both column boxes, the number list and the
    // template table come from this capped list, so a column past the cap cannot be chosen.
    m_columnNames = names.mid(0, messages::kWizardMaxColumns);
    m_ui.numberColumn->addItems(m_columnNames);
    m_ui.messageColumn->addItems(m_columnNames);
    // The columns that look like numbers and messages, until the user picks others.
    const messages::ColumnProposal proposal = messages::ProposeColumns(m_columnNames, firstRows);
    m_ui.numberColumn->setCurrentIndex(proposal.number);
    m_ui.messageColumn->setCurrentIndex(proposal.message);
    const QSignalBlocker quiet(m_ui.numberColumns);
    for (const QString &name : std::as_const(m_columnNames)) {
        auto *item = new QListWidgetItem(name, m_ui.numberColumns);
        // The items can be checked but not edited, and all start unchecked; the blocker keeps
        // FollowNumberColumnChecks from running once per new item.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void CDynamic_Message_Import_Wizard::SelectAllToggled(bool checked)
{
    const QSignalBlocker quiet(m_ui.numberColumns);
    // The blocker keeps FollowNumberColumnChecks from running once per item; a single repaint
    // follows after all states are set.
    for (int i = 0; i < m_ui.numberColumns->count(); ++i)
        m_ui.numberColumns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_ui.numberColumns->viewport()->update();
}

void CDynamic_Message_Import_Wizard::FollowNumberColumnChecks()
{
    const int count = m_ui.numberColumns->count();
    // Select All is checked only when the list is non-empty and every item is checked. For
    // example, 3 columns with 2 checked leave it unchecked.
    m_ui.selectAll->setChecked(count > 0 && CheckedNumberColumns().size() == count);
}

QList<int> CDynamic_Message_Import_Wizard::CheckedNumberColumns() const
{
    QList<int> columns;
    // The list was built in the order of m_columnNames, so an item's row is also that column's
    // index.
    for (int i = 0; i < m_ui.numberColumns->count(); ++i)
        if (m_ui.numberColumns->item(i)->checkState() == Qt::Checked)
            columns << i;
    return columns;
}

// It returns true every time, so a Refused helper can return its result directly.
bool CDynamic_Message_Import_Wizard::Refuse(const QString &text, QWidget *focus)
{
    m_ctx.messages.Inform(text);
    if (focus)
        focus->setFocus();
    return true;
}

bool CDynamic_Message_Import_Wizard::RefusedFileAndSheet()
{
    const QString path = m_ui.path->text();
    // The path is checked again here because the file may have been moved or deleted since Browse.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return Refuse(Text(kInvalidPathText), m_ui.browse);
    // No sheets means the workbook had none, or reading its names failed.
    if (m_ui.sheets->count() == 0)
        return Refuse(Text(kNoSheetText), m_ui.browse);
    if (m_ui.sheets->currentIndex() < 0)
        return Refuse(Text(kChooseSheetText), m_ui.sheets);
    return false;
}

bool CDynamic_Message_Import_Wizard::RefusedNumberAndMessageColumns()
{
    // The number column is checked before the message column, and each refusal points the focus at
    // the control to fix.
    if (m_ui.numberColumn->count() == 0)
        return Refuse(Text(kNoColumnText), m_ui.sheets);
    if (m_ui.numberColumn->currentIndex() < 0)
        return Refuse(Text(kChooseNumberColumnText), m_ui.numberColumn);
    if (m_ui.messageColumn->count() == 0)
        return Refuse(Text(kNoColumnText), m_ui.sheets);
    if (m_ui.messageColumn->currentIndex() < 0)
        return Refuse(Text(kChooseMessageColumnText), m_ui.messageColumn);
    return false;
}

bool CDynamic_Message_Import_Wizard::RefusedNumberColumns()
{
    if (m_ui.numberColumns->count() == 0)
        return Refuse(Text(kNoNumberColumnsText), m_ui.sheets);
    if (CheckedNumberColumns().isEmpty())
        return Refuse(Text(kChooseNumberColumnText), m_ui.numberColumns);
    return false;
}

void CDynamic_Message_Import_Wizard::ShowTemplatePage()
{
    QTableWidget *table = m_ui.columnTable;
    table->clearContents();
    // clearContents and then setRowCount give exactly one row per kept column of the current
    // sheet.
    table->setRowCount(int(m_columnNames.size()));
    for (int row = 0; row < m_columnNames.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        table->setItem(row, 1, new QTableWidgetItem(m_columnNames[row]));
        // Placeholders count from 1: row 0 shows PlaceholderOf(1).
        table->setItem(row, 2, new QTableWidgetItem(messages::PlaceholderOf(row + 1)));
    }
    ShowPage(Page::Template);
    // The first row is selected in advance, so Use Column works at once.
    if (table->rowCount() > 0)
        table->selectRow(0);
    table->setFocus();
}

void CDynamic_Message_Import_Wizard::InsertPlaceholder()
{
    // Use Column and a double-click both come here; the table allows one selected row, so the
    // first selected is that row.
    const QModelIndexList selected = m_ui.columnTable->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        m_ctx.messages.Inform(Text(kChooseRecordText));
        return;
    }
    QTextCursor cursor = m_ui.messageTemplate->textCursor();
    // insertText replaces a selection; with none it writes at the caret.
    cursor.insertText(messages::PlaceholderOf(selected.first().row() + 1));
    // Setting the cursor back leaves the caret just after the inserted placeholder.
    m_ui.messageTemplate->setTextCursor(cursor);
    m_ui.messageTemplate->setFocus();
}

void CDynamic_Message_Import_Wizard::ShowPersonalisedExample()
{
    CPersonalised_Example_Dlg example(this);
    example.exec();
}

void CDynamic_Message_Import_Wizard::ShowReadError(const QString &error)
{
    ShowWorkbookError(m_ctx.messages, error);
}

void CDynamic_Message_Import_Wizard::ImportNumbersAndMessages(const QString &path, int sheet, int numberColumn,
                                                              int messageColumn)
{
    // The arguments are captured by value because the lambda runs on the job's worker after this
    // method has returned.
    StartReading([=](const messages::CandidateSink &sink, const messages::ReadProgress &progress) {
        return messages::ReadNumbersAndMessages(path, sheet, numberColumn, messageColumn, sink, progress);
    });
}

void CDynamic_Message_Import_Wizard::CreatePersonalisedMessages(const QString &path, int sheet,
                                                                const QList<int> &numberColumns,
                                                                const QString &messageTemplate)
{
    StartReading([=](const messages::CandidateSink &sink, const messages::ReadProgress &progress) {
        return messages::ReadPersonalisedMessages(path, sheet, numberColumns, messageTemplate, sink, progress);
    });
}

void CDynamic_Message_Import_Wizard::StartReading(SheetRead read)
{
    // Each read gets a new inserter; the composer text is taken from the list context when it
    // provides one.
    m_inserter = std::make_unique<messages::CNumberInserter>(m_ctx.list, QString(), 0);
    if (m_ctx.composerText)
        m_inserter->SetComposer(m_ctx.composerText());
    // Written on the worker, read once Finished has arrived (after the worker ended).
    auto result = std::make_shared<WorkbookReadResult>();
    m_job = new messages::CImportJob(
        [this, read, result](const std::function<bool(const QList<messages::RecipientRow> &)> &deliver) {
            // Every progress record from the read passes through the throttle, and the records it
            // lets through are posted to this window as queued calls to ShowRecord.
            messages::CProgressThrottle throttle(
                [this](qint64 row, qint64 total, const QString &number, const QString &message) {
                    const Record record{row, total, number, message};
                    QMetaObject::invokeMethod(this, [this, record] { ShowRecord(record); }, Qt::QueuedConnection);
                });
            *result = read(deliver, [&throttle](qint64 row, qint64 total, const QString &number,
                                                const QString &message) {
                throttle.Record(row, total, number, message);
            });
            // Flush lets the throttle post whatever it still holds before the job reports its end.
            throttle.Flush();
            // Success here rests only on an empty error text.
            return messages::CImportJob::Outcome{result->error.isEmpty(), result->error};
        },
        this);
    // Batches arrive on this window's thread, where the inserter adds them to the list.
    connect(m_job, &messages::CImportJob::Batch, this,
            [this](const QList<messages::RecipientRow> &rows) { m_inserter->AddRows(rows); });
    connect(m_job, &messages::CImportJob::Finished, this, [this, result] { ReadingEnded(*result); });
    // Windows are disabled and the list marked busy before Start, so no batch can arrive while the
    // list looks free.
    SetReading(true);
    m_job->Start();
}

void CDynamic_Message_Import_Wizard::SetReading(bool reading)
{
    if (reading) {
        // exchange keeps the earlier busy state, so SetReading(false) restores that state instead
        // of clearing it. For example, a list already busy stays busy after the read.
        m_listWasBusy = m_ctx.list.ListBusy.exchange(true);
        if (m_ctx.window)
            m_ctx.window->setEnabled(false);
        setEnabled(false);
        // They are windows of their own: disabling the wizard must not grey them out.
        m_wait->setEnabled(true);
        m_progress->setEnabled(true);
        // The total is not yet known, so the progress window starts at 0; ShowRecord restarts it
        // with the sheet's total once the first record arrives.
        m_progress->Start(0);
        m_wait->ShowWith();
        return;
    }
    // Both progress windows close, the opener and the wizard are enabled again, and the list's
    // earlier busy state comes back.
    m_wait->hide();
    m_progress->hide();
    if (m_ctx.window)
        m_ctx.window->setEnabled(true);
    setEnabled(true);
    m_ctx.list.ListBusy.store(m_listWasBusy);
}

void CDynamic_Message_Import_Wizard::ShowRecord(const Record &record)
{
    // A record that comes in when no read is running is ignored.
    if (!IsReading())
        return;
    if (!m_progress->isVisible()) {
        // The sheet is open and its size known: the progress window takes over from the wait window.
        m_wait->hide();
        m_progress->Start(record.total);
        m_progress->adjustSize();
        // The progress window is centred over the wizard.
        m_progress->move(geometry().center() - m_progress->rect().center());
        m_progress->show();
        m_progress->raise();
    }
    m_progress->SetRecord(record.row, record.total, record.number, record.message);
}

void CDynamic_Message_Import_Wizard::ReadingEnded(const WorkbookReadResult &result)
{
    // This runs inside the job's own Finished emission, so the job is deleted later rather than
    // here.
    m_job->deleteLater();
    m_job = nullptr;
    // The counts are taken before the inserter is released; with no inserter they are empty
    // counts.
    const messages::ImportCounts counts = m_inserter ? m_inserter->Counts() : messages::ImportCounts();
    const int added = counts.added;
    m_inserter.reset();
    // Windows are enabled again before importDone and any message, and importDone also gets the
    // counts of a failed read.
    SetReading(false);
    if (m_ctx.importDone)
        m_ctx.importDone(counts);
    if (!result.error.isEmpty()) {
        // Rows inserted before a read error stay in the list.
        ShowReadError(result.error);
        return;
    }
    if (added > 0) {
        // The wizard closes only when rows were added; otherwise it stays open after the note, so
        // other columns can be tried.
        accept();
        return;
    }
    m_ctx.messages.Inform(messages::NothingAddedText(counts));
}

} // namespace velmo::ui
