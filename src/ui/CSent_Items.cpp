/*
 * Shows the sent-items store as a filterable list with details of the chosen item, and lets the
 * user clear items, export them or copy them into the recipient list. The store is read on a
 * QThread started just after the first show, with a wait window up until OnLoaded takes the
 * result; the read also yields a mark and a damage state that later rewrites pass back. Clear All
 * rewrites the store at once, while Clear Selected changes only the model, which CloseWindow
 * writes back if it is modified. Actions are ignored while m_busy is set, and closing is ignored
 * until loading has finished.
 */
#include "ui/CSent_Items.h"

#include "messages/NumberImport.h"
#include "records/SentItemsExport.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListExport.h"
#include "ui/CListView.h"
#include "ui/CSent_Items_Export_Dlg.h"
#include "ui/CStatus_Export_Opt.h"
#include "ui/CWaitWindow.h"
#include "ui/WindowWork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace velmo::ui {

using records::SentItemRecord;

namespace {

QString SaveFilterOf(records::SentItemsFormat format)
{
    // Text, and any value not listed, gets the text-file filter.
    switch (format) {
    case records::SentItemsFormat::Html:
        return QStringLiteral("Html Files(*.html)");
    case records::SentItemsFormat::Xls:
        return QString::fromLatin1(kXlsFilter);
    case records::SentItemsFormat::Xlsx:
        return QString::fromLatin1(kXlsxFilter);
    case records::SentItemsFormat::Text:
        break;
    }
    return QStringLiteral("Text Files(*.txt)");
}

} // namespace

CSent_Items::CSent_Items(app::CAppState &state, messages::CRecipientList &recipients, app::CMessageService &messages,
                         app::CFileDialogService &files, QWidget *parent)
    : QDialog(parent), m_state(state), m_recipients(recipients), m_messages(messages), m_files(files),
      m_store(state.Paths().SentItemStore())
{
    setWindowTitle(QStringLiteral("Sent Items"));
    m_model = new records::CSentItemsModel(this);
    BuildControls();
    // A public callback, so it can be replaced; Export calls it only when it is set.
    showDone = [this](const QString &text, const QString &path) { ShowExportDone(text, path, m_messages, this); };
}

CSent_Items::~CSent_Items()
{
    // A load still running is waited for before its QThread is deleted, since Qt treats destroying
    // a running thread as an error and the thread still writes into the shared result.
    if (m_loader) {
        m_loader->wait();
        delete m_loader;
    }
}

void CSent_Items::BuildControls()
{
    auto *layout = new QVBoxLayout(this);

    // The filters first, so Tab reaches them before the list.
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Show :"), this));
    m_ui.statusFilter = new QComboBox(this);
    using records::ExportOutcome;
    for (ExportOutcome outcome :
         {ExportOutcome::All, ExportOutcome::Successful, ExportOutcome::Failed, ExportOutcome::Unknown})
        m_ui.statusFilter->addItem(records::OutcomeChoiceText(outcome), QVariant::fromValue(int(outcome)));
    filters->addWidget(m_ui.statusFilter);
    filters->addSpacing(12);
    m_ui.datesFilter = new QCheckBox(QStringLiteral("Only dates from"), this);
    filters->addWidget(m_ui.datesFilter);
    m_ui.fromDate = new QDateEdit(QDate::currentDate(), this);
    m_ui.toDate = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *edit : {m_ui.fromDate, m_ui.toDate}) {
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        edit->setCalendarPopup(true);
        // The dates stay disabled until the check box turns the date filter on.
        edit->setEnabled(false);
    }
    filters->addWidget(m_ui.fromDate);
    filters->addWidget(new QLabel(QStringLiteral("to"), this));
    filters->addWidget(m_ui.toDate);
    filters->addStretch(1);
    layout->addLayout(filters);

    m_ui.list = new CListView(this);
    m_ui.list->setModel(m_model);
    // The number column holds a 15-digit international number whole.
    const int numberWidth = m_ui.list->fontMetrics().horizontalAdvance(QStringLiteral("+000000000000000")) + 16;
    // Time and port columns fit their text as the font draws it, with fixed floors; the other
    // columns use fixed widths.
    const int timeWidth = m_ui.list->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16;
    const int deviceWidth = m_ui.list->fontMetrics().horizontalAdvance(QStringLiteral("COM000")) + 16;
    const int widths[records::CSentItemsModel::ColumnCount] = {
        std::max(100, numberWidth), 200, 100, std::max(70, timeWidth), std::max(70, deviceWidth), 200};
    for (int column = 0; column < records::CSentItemsModel::ColumnCount; ++column)
        m_ui.list->setColumnWidth(column, widths[column]);
    m_ui.list->horizontalHeader()->setStretchLastSection(true);
    m_ui.list->setMinimumWidth(640);
    layout->addWidget(m_ui.list, 3);

    auto *counters = new QHBoxLayout;
    m_ui.total = new QLabel(this);
    m_ui.selected = new QLabel(this);
    counters->addWidget(m_ui.total);
    counters->addStretch(1);
    counters->addWidget(m_ui.selected);
    layout->addLayout(counters);

    layout->addWidget(new QLabel(QStringLiteral("Select an item to see the message details :"), this));
    m_ui.details = new QPlainTextEdit(this);
    m_ui.details->setReadOnly(true);
    layout->addWidget(m_ui.details, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [this, buttons](const char *text) {
        auto *b = new QPushButton(QString::fromLatin1(text), this);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_ui.sendToComposer = button("Send selected items to SMS Composer");
    m_ui.exportItems = button("Export");
    m_ui.clearAll = button("Clear All");
    m_ui.clearSelected = button("Clear Selected");
    buttons->addStretch(1);
    m_ui.close = button("Close");
    layout->addLayout(buttons);

    connect(m_ui.sendToComposer, &QPushButton::clicked, this, &CSent_Items::SendSelectedToComposer);
    connect(m_ui.exportItems, &QPushButton::clicked, this, &CSent_Items::Export);
    connect(m_ui.clearAll, &QPushButton::clicked, this, &CSent_Items::ClearAll);
    connect(m_ui.clearSelected, &QPushButton::clicked, this, &CSent_Items::ClearSelected);
    connect(m_ui.close, &QPushButton::clicked, this, &CSent_Items::CloseWindow);
    connect(m_ui.list, &CListView::DeleteKeyPressed, this, &CSent_Items::ClearSelected);
    // A selection change refreshes the counters and the details; a change of current item alone
    // refreshes only the details.
    connect(m_ui.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        UpdateCounters();
        UpdateDetails();
    });
    connect(m_ui.list->selectionModel(), &QItemSelectionModel::currentChanged, this, &CSent_Items::UpdateDetails);
    // The counters also follow a model reset, as after loading.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CSent_Items::UpdateCounters);
    connect(m_ui.statusFilter, &QComboBox::currentIndexChanged, this, &CSent_Items::ApplyFilter);
    connect(m_ui.datesFilter, &QCheckBox::toggled, this, [this](bool on) {
        m_ui.fromDate->setEnabled(on);
        m_ui.toDate->setEnabled(on);
        ApplyFilter();
    });
    // Date changes refilter only while the date filter is on.
    for (QDateEdit *edit : {m_ui.fromDate, m_ui.toDate})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (m_ui.datesFilter->isChecked())
                ApplyFilter();
        });
    UpdateCounters();
}

void CSent_Items::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading starts only on the first show.
    if (!m_loadStarted) {
        m_loadStarted = true;
        // After the window has painted, so the wait window shows over it.
        QTimer::singleShot(0, this, &CSent_Items::StartLoading);
    }
}

void CSent_Items::StartLoading()
{
    // The wait window is kept in m_loadWork so it stays up across the event loop until OnLoaded
    // resets it.
    m_loadWork = std::make_unique<CWindowWork>(this, &m_busy, QString::fromLatin1(kPleaseWaitText));
    // Shared by the thread body and the finished handler, so the result outlives both; the store
    // path is copied into the thread, while locks is a reference into the app state.
    auto result = std::make_shared<records::SentItemsLoad>();
    storage::CStoreLocks &locks = m_state.StoreLocks();
    m_loader = QThread::create([result, &locks, store = m_store] { *result = records::LoadSentItems(locks, store); });
    // finished is delivered on this window's thread, so OnLoaded runs there and may touch the
    // widgets.
    connect(m_loader, &QThread::finished, this, [this, result] { OnLoaded(*result); });
    m_loader->start();
}

void CSent_Items::OnLoaded(const records::SentItemsLoad &load)
{
    // wait makes sure the thread has fully stopped before it is deleted.
    m_loader->wait();
    delete m_loader;
    m_loader = nullptr;
    m_model->Reset(load.rows);
    // The date filter starts at the first and the last record's dates.
    const records::SentItemsRange range = records::DefaultRange(load.rows);
    {
        // Blocking the date signals keeps the two setDate calls from refiltering; ApplyFilter
        // below does it once.
        const QSignalBlocker fromQuiet(m_ui.fromDate);
        const QSignalBlocker toQuiet(m_ui.toDate);
        m_ui.fromDate->setDate(range.start);
        m_ui.toDate->setDate(range.end);
    }
    ApplyFilter();
    // Kept for later rewrites of the store, which take the mark and the damage state.
    m_mark = load.mark;
    m_damaged = load.Damaged();
    m_loadWork.reset();
    // A read error is reported instead of the damage report, never both.
    if (!load.error.isEmpty())
        m_messages.Warn(load.error);
    else if (m_damaged)
        m_messages.Warn(records::DamageReport(load, m_store));
    m_ui.list->SelectRow(0);
    raise();
    activateWindow();
    // From here CloseWindow accepts closing.
    m_loaded = true;
    Q_EMIT LoadFinished();
}

void CSent_Items::ApplyFilter()
{
    records::SentItemsFilter filter;
    // The combo box's data holds the ExportOutcome as an int; dates are filtered only while the
    // check box is on, otherwise filter.dates stays empty.
    filter.outcome = records::ExportOutcome(m_ui.statusFilter->currentData().toInt());
    if (m_ui.datesFilter->isChecked())
        filter.dates = records::SentItemsRange{m_ui.fromDate->date(), m_ui.toDate->date()};
    m_model->SetFilter(filter);
    // The first row of the filtered list is selected, then the details follow it.
    m_ui.list->SelectRow(0);
    UpdateDetails();
}

void CSent_Items::UpdateCounters()
{
    // "Total Items : 3", or "Total Items : 3 of 10" while a filter hides some.
    const bool filtered = m_model->RowCount() != m_model->TotalCount();
    m_ui.total->setText(filtered ? QStringLiteral("Total Items : %1 of %2").arg(m_model->RowCount()).arg(m_model->TotalCount())
                                 : QStringLiteral("Total Items : %1").arg(m_model->RowCount()));
    m_ui.selected->setText(QStringLiteral("Selected Items : %1").arg(m_ui.list->SelectedRows().size()));
}

void CSent_Items::UpdateDetails()
{
    const QModelIndex current = m_ui.list->currentIndex();
    int row = -1;
    // The current row wins when it is also selected; otherwise the first selected row; with
    // neither, the details are cleared.
    if (current.isValid() && m_ui.list->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        row = current.row();
    else if (const std::vector<int> rows = m_ui.list->SelectedRows(); !rows.empty())
        row = rows.front();
    // Also guards against a row index beyond the model after it shrank.
    if (row < 0 || row >= m_model->RowCount()) {
        m_ui.details->clear();
        return;
    }
    QString text = records::SentItemDetails(m_model->Row(row));
    // Windows line ends become plain newlines for the text box.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_ui.details->setPlainText(text);
}

void CSent_Items::RunWork(const std::function<void()> &work)
{
    // The wait window lasts for the whole RunOnWorker call; callers read their results right
    // after, so that call must return only when the work is done.
    CWindowWork busy(this, &m_busy, QString::fromLatin1(kPleaseWaitText), true);
    RunOnWorker(work);
}

void CSent_Items::ClearAll()
{
    // Ignored while a wait window is up.
    if (m_busy)
        return;
    // Checks the count of the whole store, not just the rows the filter shows.
    if (m_model->TotalCount() == 0) {
        m_messages.Inform(QString::fromLatin1(records::kSentItemsEmptyText));
        return;
    }
    if (!m_messages.AskYesNoDefaultNo(QString::fromLatin1(kClearAllSentItemsText), app::MessageIcon::Warning))
        return;
    bool written = false;
    QString error;
    storage::CStoreLocks &locks = m_state.StoreLocks();
    // An empty list rewrites the store as empty; the model is cleared only after the write
    // succeeds, and a failure leaves both as they were with the error shown.
    RunWork([&] { written = records::RewriteSentItems(locks, m_store, {}, &m_mark, &error, m_damaged); });
    if (!written) {
        m_messages.Warn(error);
        return;
    }
    // Later rewrites then pass false as the damage state.
    m_damaged = false;
    m_model->Clear();
    m_ui.details->clear();
    UpdateCounters();
}

void CSent_Items::ClearSelected()
{
    if (m_busy)
        return;
    const std::vector<int> rows = m_ui.list->SelectedRows();
    if (rows.empty()) {
        m_messages.Inform(QString::fromLatin1(kSelectSentItemText));
        return;
    }
    // Only the model changes here; the store is rewritten when the window closes, if the model
    // reports Modified.
    m_model->RemoveRows(rows);
    m_ui.details->clear();
    UpdateCounters();
}

void CSent_Items::SendSelectedToComposer()
{
    // Also stays out while the recipient list is busy.
    if (m_busy || m_recipients.ListBusy)
        return;
    const std::vector<int> rows = m_ui.list->SelectedRows();
    if (rows.empty()) {
        m_messages.Inform(QString::fromLatin1(kSelectSentItemText));
        return;
    }
    QList<messages::RecipientRow> candidates;
    candidates.reserve(qsizetype(rows.size()));
    for (int row : rows)
        candidates.append({m_model->Row(row).Number, m_model->Row(row).Message});
    int taken = 0;
    {
        // The list lives on the window thread; the checks are hash look-ups.
        CWindowWork busy(this, &m_busy, QString::fromLatin1(kPleaseWaitText), true);
        taken = messages::CNumberInserter(m_recipients, QString(), 0).AddRows(candidates);
    }
    // AddRows returns how many rows were added; zero gives the nothing-inserted message.
    m_messages.Inform(QString::fromLatin1(taken > 0 ? kSentItemsInsertedText : kNoSentItemInsertedText));
}

void CSent_Items::Export()
{
    if (m_busy)
        return;
    const QList<SentItemRecord> rows = m_model->Snapshot();
    if (rows.isEmpty()) {
        m_messages.Inform(QString::fromLatin1(records::kSentItemsEmptyText));
        return;
    }
    CStatus_Export_Opt choice(this, true);
    // What the window shows is what the export offers first.
    choice.Choice(m_model->Filter().outcome)->setChecked(true);
    if (choice.exec() != QDialog::Accepted)
        return;
    const records::ExportOutcome outcome = choice.Outcome();
    // Stops before the date and format questions when no item has the chosen outcome.
    if (!records::AnyMatchesOutcome(rows, outcome)) {
        m_messages.Inform(QString::fromLatin1(records::kNoItemForOptionText));
        return;
    }
    // The date range starts from the window's date filter when it is on, else from the range of
    // the records.
    CSent_Items_Export_Dlg options(m_model->Filter().dates.value_or(records::DefaultRange(rows)), m_messages, this);
    if (options.exec() != QDialog::Accepted)
        return;
    const records::SentItemsRange range = options.Range();
    const records::SentItemsFormat format = options.Format();

    const QString filter = SaveFilterOf(format);
    QString chosenFilter = filter;
    const QString chosen = m_files.SaveFileName(QStringLiteral("Save As"), QString(), filter, &chosenFilter);
    if (chosen.isEmpty())
        return;
    // The format's extension is applied to the chosen name; the replace check gets both the chosen
    // and the final name.
    const QString path = records::WithExtension(chosen, format);
    if (!ConfirmReplaceExtended(chosen, path, m_messages) || !ExportTargetWritable(path, m_messages))
        return;
    // An Xls sheet holds at most kXlsRowsPerSheet rows; when more items would be exported the user
    // must agree before the export goes on.
    if (format == records::SentItemsFormat::Xls
        && records::CountExported(rows, outcome, range) > workbook::kXlsRowsPerSheet
        && !m_messages.AskYesNo(QString::fromLatin1(kXlsCapacityText)))
        return;

    records::SentItemsExportResult result;
    RunWork([&] { result = records::ExportSentItems(path, format, rows, outcome, range); });
    switch (result.outcome) {
    case records::SentItemsExportResult::Written:
        if (showDone)
            showDone(QString::fromLatin1(records::kSentItemsExportedText), path);
        break;
    case records::SentItemsExportResult::NoRecords:
        m_messages.Inform(QString::fromLatin1(records::kNoRecordForDurationText));
        break;
    case records::SentItemsExportResult::Failed:
        m_messages.Inform(QString::fromLatin1(records::kExportWriteErrorText));
        break;
    }
    // Runs after every export attempt, whatever its result.
    m_ui.list->clearSelection();
}

void CSent_Items::CloseWindow()
{
    if (m_busy || !m_loaded)
        return;
    // Nothing is written when the model is unchanged.
    if (m_model->Modified()) {
        bool written = false;
        QString error;
        const QList<SentItemRecord> rows = m_model->Snapshot();
        storage::CStoreLocks &locks = m_state.StoreLocks();
        RunWork([&] { written = records::RewriteSentItems(locks, m_store, rows, &m_mark, &error, m_damaged); });
        // The file keeps its old contents; say so rather than pretend.
        if (!written)
            m_messages.Warn(error);
        else
            m_model->SetModified(false);
    }
    // The window closes even when the write failed; the model then stays marked as modified.
    QDialog::accept();
}

void CSent_Items::reject()
{
    // Escape and the title-bar close come here too, so they save like Close and are ignored while
    // busy or still loading.
    CloseWindow();
}

void ShowSentItems(app::CAppState &state, messages::CRecipientList &recipients, app::CMessageService &messages,
                   app::CFileDialogService &files, QWidget *parent)
{
    CSent_Items window(state, recipients, messages, files, parent);
    // Modal; when it returns the window is destroyed, and a load still running is waited for.
    window.exec();
}

} // namespace velmo::ui
