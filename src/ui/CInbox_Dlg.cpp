/*
 * Builds and runs the inbox window. The constructor opens the inbox store and builds the controls.
 * When the store opened, it puts a lazy CInboxModel over the store and loads it; when it did not,
 * the commands that need the store are disabled and the open error shows in the details pane.
 * Search, reply, export, device reading and settings each run from a button and read the current
 * selection or the model's id list. Export and device reading run on a worker with their own store
 * connection while CWindowWork holds the window busy through m_busy; the list is then refreshed on
 * the window thread.
 */
#include "ui/CInbox_Dlg.h"

#include "sending/DeliveryReports.h"

#include "devices/InboxSweep.h"
#include "records/InboxExport.h"
#include "records/OptOut.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListView.h"
#include "ui/CWaitWindow.h"
#include "ui/StoreExportTarget.h"
#include "ui/WindowWork.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velmo::ui {
namespace {

// Auto-default is off, so no button becomes the dialog's default when it takes focus, and Enter in
// the search field reaches returnPressed.
QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

CInbox_Dlg::CInbox_Dlg(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                       std::function<void(const QString &)> reply, QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files), m_reply(std::move(reply))
{
    setWindowTitle(QStringLiteral("Inbox"));
    // Open reports its failure through m_openError; the branch below tells success from failure
    // only by whether a store came back.
    m_store = records::CInboxStore::Open(state.Paths().InboxStore(), &m_openError);
    BuildLayout();
    if (m_store) {
        m_model = std::make_unique<records::CInboxModel>(*m_store);
        m_ui.list->setModel(m_model.get());
        // Connected only after setModel, because setting a model gives the view a new selection
        // model; one connected earlier would not be the one in use.
        connect(m_ui.list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CInbox_Dlg::ShowSelected);
        // Fixed widths from the font, not from the contents: measuring a
        // million rows is what the lazy model is there to avoid.
        QHeaderView *header = m_ui.list->horizontalHeader();
        const QFontMetrics metrics = m_ui.list->fontMetrics();
        header->setStretchLastSection(false);
        // Each width is a sample of the widest text expected in that column, measured in the
        // list's font, plus 12 pixels of margin.
        header->resizeSection(records::CInboxModel::SenderColumn, metrics.horizontalAdvance(QStringLiteral("+4477009001230")) + 12);
        header->resizeSection(records::CInboxModel::SentColumn, metrics.horizontalAdvance(QStringLiteral("2026-12-13 10:30:05 +02:00")) + 12);
        header->resizeSection(records::CInboxModel::DeviceColumn, metrics.horizontalAdvance(QStringLiteral("COM100")) + 12);
        header->resizeSection(records::CInboxModel::StatusColumn, metrics.horizontalAdvance(QStringLiteral("Incomplete (2 of 3 parts)")) + 12);
        // Only the message column stretches, so it takes whatever width the four fixed columns
        // leave.
        header->setSectionResizeMode(records::CInboxModel::MessageColumn, QHeaderView::Stretch);
        // The first load, with an empty query, runs before ShowTotal below so that the total
        // counts it.
        m_model->Reload({});
        ShowSettings();
    } else {
        // Without a store, every command button is disabled except Close.
        for (QPushButton *button : {m_ui.find, m_ui.readNow, m_ui.reply, m_ui.exportMessages, m_ui.saveSettings})
            button->setEnabled(false);
        m_ui.details->setPlainText(m_openError);
    }
    // Runs in both branches: with no model and no store, shown and all are both 0, so the label
    // reads "Total Messages : 0".
    ShowTotal();
}

// Members are destroyed after this body, m_model before m_store, while the list widget is a child
// that QDialog deletes later still; the view therefore outlives the model unless it is detached
// here.
CInbox_Dlg::~CInbox_Dlg()
{
    // The view lets go of the model before the model and its store go.
    m_ui.list->setModel(nullptr);
}

void CInbox_Dlg::BuildLayout()
{
    auto *layout = new QVBoxLayout(this);
    auto *searchRow = new QHBoxLayout;
    auto *searchCaption = new QLabel(QStringLiteral("Search :"), this);
    m_ui.search = new QLineEdit(this);
    m_ui.search->setPlaceholderText(QStringLiteral("sender, device or words of the message"));
    searchCaption->setBuddy(m_ui.search);
    m_ui.find = Button(QStringLiteral("Find"), this);
    searchRow->addWidget(searchCaption);
    searchRow->addWidget(m_ui.search, 1);
    searchRow->addWidget(m_ui.find);
    layout->addLayout(searchRow);

    m_ui.list = new CListView(this);
    m_ui.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height is fixed from the font rather than measured per row: a 16-pixel font gives
    // 22-pixel rows.
    m_ui.list->verticalHeader()->setDefaultSectionSize(m_ui.list->fontMetrics().height() + 6);
    // Stretch factors 3 for the list and 1 for the details pane share the spare height three to
    // one.
    layout->addWidget(m_ui.list, 3);
    m_ui.total = new QLabel(this);
    layout->addWidget(m_ui.total);
    m_ui.details = new QPlainTextEdit(this);
    m_ui.details->setReadOnly(true);
    layout->addWidget(m_ui.details, 1);

    auto *settings = new QFormLayout;
    m_ui.optOutWords = new QLineEdit(this);
    m_ui.optOutWords->setToolTip(QStringLiteral("A reply that is one of these words (any case) puts its sender in "
                                                "the exclusion list \"Opted out\"; START takes it out."));
    m_ui.countryCode = new QLineEdit(this);
    // At most four characters; SaveSettings then checks that they are digits.
    m_ui.countryCode->setMaxLength(4);
    m_ui.countryCode->setToolTip(QStringLiteral("Joins the national and international forms of a number, e.g. 44"));
    settings->addRow(QStringLiteral("Opt-out words :"), m_ui.optOutWords);
    auto *countryRow = new QHBoxLayout;
    countryRow->addWidget(m_ui.countryCode);
    m_ui.saveSettings = Button(QStringLiteral("Save Settings"), this);
    countryRow->addWidget(m_ui.saveSettings);
    countryRow->addStretch(1);
    settings->addRow(QStringLiteral("Country code :"), countryRow);
    layout->addLayout(settings);

    auto *buttons = new QHBoxLayout;
    m_ui.readNow = Button(QStringLiteral("Read Devices Now"), this);
    m_ui.reply = Button(QStringLiteral("Reply"), this);
    m_ui.exportMessages = Button(QStringLiteral("Export"), this);
    m_ui.close = Button(QStringLiteral("Close"), this);
    buttons->addWidget(m_ui.readNow);
    // The stretch keeps Read Devices Now on the left and pushes Reply, Export and Close to the
    // right.
    buttons->addStretch(1);
    for (QPushButton *button : {m_ui.reply, m_ui.exportMessages, m_ui.close})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    resize(900, 600);

    connect(m_ui.find, &QPushButton::clicked, this, &CInbox_Dlg::Find);
    // Enter in the search field runs the same search as the Find button.
    connect(m_ui.search, &QLineEdit::returnPressed, this, &CInbox_Dlg::Find);
    connect(m_ui.reply, &QPushButton::clicked, this, &CInbox_Dlg::Reply);
    // Double-clicking a row replies to it, which also closes the window.
    connect(m_ui.list, &QAbstractItemView::doubleClicked, this, &CInbox_Dlg::Reply);
    connect(m_ui.exportMessages, &QPushButton::clicked, this, &CInbox_Dlg::Export);
    connect(m_ui.readNow, &QPushButton::clicked, this, &CInbox_Dlg::ReadDevicesNow);
    connect(m_ui.saveSettings, &QPushButton::clicked, this, &CInbox_Dlg::SaveSettings);
    // Close rejects; only a successful Reply accepts.
    connect(m_ui.close, &QPushButton::clicked, this, &QDialog::reject);
}

void CInbox_Dlg::ShowTotal()
{
    // Shown counts the ids the current search loaded, and all counts the whole store: 40 found of
    // 1000 reads "Total Messages : 40 of 1000", while an unfiltered 1000 reads "Total Messages :
    // 1000".
    const qsizetype shown = m_model ? qsizetype(m_model->Ids().size()) : 0;
    const qint64 all = m_store ? m_store->Count() : 0;
    m_ui.total->setText(shown == all ? QStringLiteral("Total Messages : %1").arg(all)
                                     : QStringLiteral("Total Messages : %1 of %2").arg(shown).arg(all));
}

void CInbox_Dlg::ShowSettings()
{
    const records::InboxSettings settings = m_store->ReadSettings();
    // The stored word list is shown joined by ", "; SaveSettings splits it back on commas and
    // whitespace.
    m_ui.optOutWords->setText(settings.optOutWords.join(QStringLiteral(", ")));
    m_ui.countryCode->setText(settings.countryCode);
}

void CInbox_Dlg::ShowSelected()
{
    // The selection mode is single, so the first selected row is the only one; when MessageAt
    // gives nothing for it, the pane is cleared.
    const QModelIndexList rows = m_ui.list->selectionModel()->selectedRows();
    const std::optional<records::InboxMessage> message =
        rows.isEmpty() ? std::nullopt : m_model->MessageAt(rows.first().row());
    if (!message) {
        m_ui.details->clear();
        return;
    }
    QString text = QStringLiteral("From : %1\nSent : %2\nDevice : %3\n")
                       .arg(message->sender, records::SentAtText(message->sentAt), message->device);
    // Status is read through the model's status column, the same text the list shows; an empty
    // status adds no line.
    const QString status = m_model->data(m_model->index(rows.first().row(), records::CInboxModel::StatusColumn)).toString();
    if (!status.isEmpty())
        text += QStringLiteral("Status : %1\n").arg(status);
    // A blank line separates the header lines from the message text.
    m_ui.details->setPlainText(text + QLatin1Char('\n') + message->text);
}

void CInbox_Dlg::Find()
{
    QString error;
    // A failed reload is only warned about; the total is recounted and the details cleared either
    // way, since the rows under the old selection have been reloaded.
    if (!m_model->Reload(m_ui.search->text(), &error))
        m_messages.Warn(error);
    ShowTotal();
    m_ui.details->clear();
}

void CInbox_Dlg::Reply()
{
    const QModelIndexList rows = m_ui.list->selectionModel()->selectedRows();
    const std::optional<records::InboxMessage> message =
        rows.isEmpty() ? std::nullopt : m_model->MessageAt(rows.first().row());
    if (!message) {
        m_messages.Inform(QString::fromLatin1(kSelectInboxMessageText));
        return;
    }
    // The callback may be empty; the window still accepts once a message was chosen.
    if (m_reply)
        m_reply(message->sender);
    accept();
}

void CInbox_Dlg::Export()
{
    // The check is on the ids the current search loaded, not on the whole store, so a search with
    // no hits has nothing to export.
    if (m_model->Ids().empty()) {
        m_messages.Inform(QString::fromLatin1(records::kInboxEmptyText));
        return;
    }
    // Xlsx is the starting choice; the chooser writes the picked format back through the pointer,
    // and an empty path ends the export with no message.
    storage::StoreExportFormat format = storage::StoreExportFormat::Xlsx;
    const QList<storage::StoreExportFormat> formats{storage::StoreExportFormat::Xlsx, storage::StoreExportFormat::Xls,
                                                    storage::StoreExportFormat::Txt, storage::StoreExportFormat::Html};
    const QString path = ChooseStoreExportTarget(m_files, m_messages, formats, qsizetype(m_model->Ids().size()), &format);
    if (path.isEmpty())
        return;
    records::InboxExportResult result;
    {
        // The ids are copied into a local vector before the worker starts, so the worker reads no
        // state of the model, which lives on the window thread.
        const std::vector<qint64> ids = m_model->Ids();
        const QString storePath = m_state.Paths().InboxStore();
        // The inner block bounds CWindowWork, so the window is no longer busy when the result
        // message below is shown.
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText), true);
        RunOnWorker([&] {
            // The worker opens its own connection from the path instead of using m_store; if
            // opening fails, the error lands in result.error and ExportInbox is not called.
            const std::unique_ptr<records::CInboxStore> store = records::CInboxStore::Open(storePath, &result.error);
            if (store)
                result = records::ExportInbox(path, format, *store, ids, QDateTime::currentDateTime());
        });
    }
    if (!result.ok) {
        m_messages.Inform(result.error);
        return;
    }
    // A set showDone replaces the standard completion dialog.
    if (showDone)
        showDone(QString::fromLatin1(records::kInboxExportedText), path);
    else
        ShowExportDone(QString::fromLatin1(records::kInboxExportedText), path, m_messages, this);
}

void CInbox_Dlg::ReadDevicesNow()
{
    // A running send job is using the devices, so reading them now is refused.
    if (m_state.Sending().SendingActive.load()) {
        m_messages.Inform(QString::fromLatin1(kInboxJobRunningText));
        return;
    }
    std::vector<unsigned> ports;
    // One port for each device selected in the app state; none selected means there is nothing to
    // read.
    for (const devices::DeviceSetting &device : m_state.Devices().SelectedDevices())
        ports.push_back(device.port);
    if (ports.empty()) {
        m_messages.Inform(QString::fromLatin1(kNoDevicesForInboxText));
        return;
    }
    devices::SweepRequest request;
    request.opener = &m_state.SerialOpener();
    request.pacing = m_state.GetPacing();
    request.ports = ports;
    request.paths = m_state.Paths();
    request.locks = &m_state.StoreLocks();
    request.reports = reports;
    devices::SweepRound round;
    {
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText), true);
        // round is read as soon as the block closes, after the worker has filled it.
        RunOnWorker([&] { round = devices::SweepDevices(request); });
    }
    // Find re-runs the current search so newly read messages appear, then the summaries of the
    // sweep are shown one per line.
    Find();
    m_messages.Inform(round.summaries.join(QLatin1Char('\n')));
}

void CInbox_Dlg::SaveSettings()
{
    const QString country = m_ui.countryCode->text().trimmed();
    // Empty is allowed; otherwise one to four digits only: "44" passes, while "+44" or "44a" is
    // refused and focus returns to the field.
    if (!country.isEmpty() && !QRegularExpression(QStringLiteral("^[0-9]{1,4}$")).match(country).hasMatch()) {
        m_messages.Inform(QString::fromLatin1(kCountryCodeText));
        m_ui.countryCode->setFocus();
        return;
    }
    // Read first so that any stored settings not on this form keep their values.
    records::InboxSettings settings = m_store->ReadSettings();
    settings.countryCode = country;
    settings.optOutWords.clear();
    // Splits on any run of commas and whitespace and drops empty parts: "STOP, quit,,END" gives
    // STOP, quit and END.
    for (const QString &word : m_ui.optOutWords->text().split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                              Qt::SkipEmptyParts))
        settings.optOutWords << word;
    QString error;
    if (!m_store->WriteSettings(settings, &error))
        m_messages.Warn(error);
    // Reloaded from the store, so the fields show what the store now holds, including the old
    // values when writing failed.
    ShowSettings();
}

void ShowInbox(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
               std::function<void(const QString &number)> reply, QWidget *parent)
{
    // A local, modal window: exec returns only when it closes, so reports must be set before exec,
    // since ReadDevicesNow copies it into each sweep request.
    CInbox_Dlg window(state, messages, files, std::move(reply), parent);
    // Reports found in the devices' storage update the jobs they speak of.
    if (sending::CJobStore *store = state.JobStore(nullptr))
        window.reports = sending::StoreReportSink(*store);
    window.exec();
}

} // namespace velmo::ui
