/*
 * A two-page modal dialog for managing exclusion lists. The first page shows the stored list names
 * beside the lists shown as in force, and saves the in-force choice. The second page edits the
 * numbers of one new or existing list, typed in or imported from text and workbook files. All
 * three lists live in CTextListModel objects, and every read and write goes through m_store.
 * Numbers are read and written on a worker inside a CWindowWork, which holds m_busy, and handlers
 * that could overlap such a read return early while it is set. The flags m_numbersChanged and
 * m_inForceChanged track unsaved edits, and Reload hands successful store changes to the caller's
 * callback.
 */
#include "ui/CExclusion_Wizard.h"

#include "messages/RecipientList.h"
#include "messages/WorkbookImport.h"
#include "records/ExclusionExport.h"
#include "records/ExclusionImport.h"
#include "ui/CContactsFileImport.h"
#include "ui/CExport_Done_Dlg.h"
#include "ui/CListView.h"
#include "ui/CSelect_Excel_Sheet_Dlg.h"
#include "ui/CTextListModel.h"
#include "ui/CWaitWindow.h"
#include "ui/DialogButtons.h"
#include "ui/StoreExportTarget.h"
#include "ui/WindowTexts.h"
#include "ui/WindowWork.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmo::ui {
namespace {

QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

QString CurrentListText(const QString &name)
{
    // With an empty name, as shown for a new list before Next accepts one, the label ends after
    // the colon.
    return QStringLiteral("Currently using exclusion list : %1").arg(name);
}

QPushButton *Button(const char *caption, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    // With auto-default off, pressing Return in a line edit does not click a focused push button,
    // so Return in the number field reaches only AddNumber.
    button->setAutoDefault(false);
    return button;
}

CListView *ListOf(CTextListModel *model, QWidget *parent)
{
    auto *view = new CListView(parent);
    view->setModel(model);
    // The single text column stretches to the view's full width.
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Keeps the order of rows, so the names come out in the order the view reported the selection;
// every row must be a valid index of the model.
QStringList TextsOf(const CTextListModel &model, const std::vector<int> &rows)
{
    QStringList texts;
    for (int row : rows)
        texts << model.Texts().at(row);
    return texts;
}

} // namespace

// --- the window ----------------------------------------------------------------

CExclusion_Wizard::CExclusion_Wizard(app::CAppState &state, app::CMessageService &messages,
                                     app::CFileDialogService &files, std::function<void(QWidget *)> reloadInForce,
                                     QWidget *parent)
    : QDialog(parent), m_state(state), m_messages(messages), m_files(files), m_reloadInForce(std::move(reloadInForce)),
      m_store(state.Paths(), state.StoreLocks())
{
    setObjectName(QStringLiteral("CExclusion_Wizard"));
    setWindowTitle(QStringLiteral("Exclusion List Wizard"));
    // m_available holds every stored list name, m_inForce the lists shown as in force (saved or
    // not), and m_numbers the numbers of the list being edited; the dialog owns all three.
    m_available = new CTextListModel(QStringLiteral("Available Lists"), this);
    m_inForce = new CTextListModel(QStringLiteral("Exclude when sending SMS"), this);
    m_numbers = new CTextListModel(QStringLiteral("Exclusion Number"), this);

    auto *layout = new QVBoxLayout(this);
    m_ui.pages = new QStackedWidget(this);
    auto *first = new QWidget(m_ui.pages);
    auto *second = new QWidget(m_ui.pages);
    BuildFirstPage(first);
    BuildSecondPage(second);
    // The list page must be index 0 and the number page index 1, because ShowNumberPage and
    // LeaveNumberPage switch pages by those indexes.
    m_ui.pages->addWidget(first);
    m_ui.pages->addWidget(second);
    layout->addWidget(m_ui.pages);
    resize(680, 480);
}

void CExclusion_Wizard::BuildFirstPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    m_ui.available = ListOf(m_available, page);
    m_ui.inForce = ListOf(m_inForce, page);
    m_ui.addNew = Button("Add New", page);
    m_ui.update = Button("Update", page);
    m_ui.deleteList = Button("Delete", page);
    m_ui.add = Button("Add >>", page);
    m_ui.addAll = Button("Add All >>", page);
    m_ui.remove = Button("<< Remove", page);
    m_ui.removeAll = Button("<< Remove All", page);
    m_ui.saveInForce = Button("Save", page);
    m_ui.close = Button("Close", page);

    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton *b : {m_ui.add, m_ui.addAll, m_ui.remove, m_ui.removeAll})
        middle->addWidget(b);
    middle->addStretch(1);
    grid->addWidget(m_ui.available, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(m_ui.inForce, 0, 2);
    auto *listButtons = new QHBoxLayout;
    for (QPushButton *b : {m_ui.addNew, m_ui.update, m_ui.deleteList})
        listButtons->addWidget(b);
    grid->addLayout(listButtons, 1, 0);
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(m_ui.saveInForce);
    foot->addWidget(m_ui.close);
    grid->addLayout(foot, 1, 2);

    connect(m_ui.addNew, &QPushButton::clicked, this, &CExclusion_Wizard::AddNewList);
    connect(m_ui.update, &QPushButton::clicked, this, &CExclusion_Wizard::UpdateList);
    // Double-clicking a stored list opens it for editing, just as the Update button does.
    connect(m_ui.available, &QAbstractItemView::doubleClicked, this, &CExclusion_Wizard::UpdateList);
    connect(m_ui.deleteList, &QPushButton::clicked, this, &CExclusion_Wizard::DeleteLists);
    connect(m_ui.add, &QPushButton::clicked, this, &CExclusion_Wizard::AddToInForce);
    connect(m_ui.addAll, &QPushButton::clicked, this, &CExclusion_Wizard::AddAllToInForce);
    connect(m_ui.remove, &QPushButton::clicked, this, &CExclusion_Wizard::RemoveFromInForce);
    connect(m_ui.inForce, &CListView::DeleteKeyPressed, this, &CExclusion_Wizard::RemoveFromInForce);
    connect(m_ui.removeAll, &QPushButton::clicked, this, &CExclusion_Wizard::RemoveAllFromInForce);
    connect(m_ui.saveInForce, &QPushButton::clicked, this, &CExclusion_Wizard::SaveInForce);
    connect(m_ui.close, &QPushButton::clicked, this, &CExclusion_Wizard::CloseWizard);

    m_ui.inForceNotice = new QLabel(page);
    m_ui.inForceNotice->setObjectName(QStringLiteral("inForceNotice"));
    m_ui.inForceNotice->setWordWrap(true);
    grid->addWidget(m_ui.inForceNotice, 2, 0, 1, 3);
    // Reads the saved in-force list again on every change, so the notice compares the models
    // against the store and not against a cached copy; the read's error text is discarded here.
    const auto refresh = [this] {
        QStringList saved;
        QString error;
        m_store.ReadInForce(&saved, &error);
        m_ui.inForceNotice->setText(InForceNoticeText(m_available->Texts(), m_inForce->Texts(), saved));
    };
    // Any reset, insertion, removal or edit in either model rebuilds the notice.
    for (CTextListModel *model : {m_available, m_inForce}) {
        connect(model, &QAbstractItemModel::modelReset, this, refresh);
        connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
        connect(model, &QAbstractItemModel::dataChanged, this, refresh);
    }
    // Qt calls slots in the order they were connected, so this refresh sees the in-force list that
    // SaveInForce has just written; the other way round, the notice would still report pending
    // changes.
    connect(m_ui.saveInForce, &QPushButton::clicked, this, refresh); // after SaveInForce, connected above
}

void CExclusion_Wizard::BuildSecondPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Exclusion List Name :"), page), row, 0);
    m_ui.name = new QLineEdit(page);
    m_ui.name->setMaxLength(records::kListNameMaxChars);
    grid->addWidget(m_ui.name, row, 1);
    m_ui.next = Button("Next >", page);
    m_ui.updateName = Button("Update Name", page);
    grid->addWidget(m_ui.next, row, 2);
    grid->addWidget(m_ui.updateName, row, 3);
    ++row;
    m_ui.currentList = new QLabel(page);
    grid->addWidget(m_ui.currentList, row, 0, 1, 4);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Load Exclusion Number from File :"), page), row, 0);
    m_ui.filePath = new QLineEdit(page);
    grid->addWidget(m_ui.filePath, row, 1);
    m_ui.browse = Button("...", page);
    m_ui.load = Button("Load", page);
    grid->addWidget(m_ui.browse, row, 2);
    grid->addWidget(m_ui.load, row, 3);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Exclusion Number :"), page), row, 0);
    m_ui.number = new QLineEdit(page);
    m_ui.number->setMaxLength(records::kExclusionNumberMaxChars);
    grid->addWidget(m_ui.number, row, 1);
    m_ui.addNumber = Button("Add Number", page);
    grid->addWidget(m_ui.addNumber, row, 2);
    ++row;
    m_ui.numbers = ListOf(m_numbers, page);
    grid->addWidget(m_ui.numbers, row, 0, 1, 2);
    auto *numberButtons = new QVBoxLayout;
    m_ui.updateNumber = Button("Update Number", page);
    m_ui.removeNumber = Button("Remove Number", page);
    m_ui.exportNumbers = Button("Export Number", page);
    for (QPushButton *b : {m_ui.updateNumber, m_ui.removeNumber, m_ui.exportNumbers})
        numberButtons->addWidget(b);
    numberButtons->addStretch(1);
    grid->addLayout(numberButtons, row, 2, 1, 2);
    ++row;
    // Starts at zero and then follows m_numbers through CountChanged.
    m_ui.total = new QLabel(TotalNumbersText(0), page);
    grid->addWidget(m_ui.total, row, 0, 1, 2);
    ++row;
    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    m_ui.back = Button("< Back", page);
    m_ui.saveNumbers = Button("Save", page);
    foot->addWidget(m_ui.back);
    foot->addWidget(m_ui.saveNumbers);
    grid->addLayout(foot, row, 0, 1, 4);

    connect(m_numbers, &CTextListModel::CountChanged, this,
            [this](int count) { m_ui.total->setText(TotalNumbersText(count)); });
    connect(m_ui.next, &QPushButton::clicked, this, &CExclusion_Wizard::Next);
    connect(m_ui.updateName, &QPushButton::clicked, this, &CExclusion_Wizard::UpdateName);
    connect(m_ui.addNumber, &QPushButton::clicked, this, &CExclusion_Wizard::AddNumber);
    connect(m_ui.number, &QLineEdit::returnPressed, this, &CExclusion_Wizard::AddNumber);
    connect(m_ui.updateNumber, &QPushButton::clicked, this, &CExclusion_Wizard::UpdateNumber);
    connect(m_ui.removeNumber, &QPushButton::clicked, this, &CExclusion_Wizard::RemoveNumbers);
    connect(m_ui.numbers, &CListView::DeleteKeyPressed, this, &CExclusion_Wizard::RemoveNumbers);
    connect(m_ui.browse, &QPushButton::clicked, this, &CExclusion_Wizard::Browse);
    connect(m_ui.load, &QPushButton::clicked, this, &CExclusion_Wizard::LoadFile);
    connect(m_ui.back, &QPushButton::clicked, this, &CExclusion_Wizard::Back);
    connect(m_ui.exportNumbers, &QPushButton::clicked, this, &CExclusion_Wizard::ExportNumbers);
    connect(m_ui.saveNumbers, &QPushButton::clicked, this, &CExclusion_Wizard::SaveNumbers);
}

QStringList CExclusion_Wizard::Available() const
{
    return m_available->Texts();
}

QStringList CExclusion_Wizard::InForce() const
{
    return m_inForce->Texts();
}

QStringList CExclusion_Wizard::Numbers() const
{
    return m_numbers->Texts();
}

// Must run before the dialog is shown. A read error is reported, but both models are still set
// from whatever the reads left in the lists. The in-force flag is cleared because the shown list
// now matches the store.
void CExclusion_Wizard::LoadLists()
{
    QStringList available, inForce;
    QString error;
    // Both reads share the error string, so the second read's message replaces the first's.
    if (!m_store.ReadAvailable(&available, &error))
        m_messages.Inform(error);
    if (!m_store.ReadInForce(&inForce, &error))
        m_messages.Inform(error);
    m_available->SetTexts(available);
    m_inForce->SetTexts(inForce);
    m_inForceChanged = false;
    // Selecting the first list lets Update and Delete work at once, without a click.
    if (m_available->Count() > 0)
        m_ui.available->SelectRow(0);
}

// The callback is optional; the wizard passes itself so the caller can treat it as the busy
// window.
void CExclusion_Wizard::Reload()
{
    if (m_reloadInForce)
        m_reloadInForce(this);
}

// --- first page ----------------------------------------------------------------

void CExclusion_Wizard::AddNewList()
{
    ShowNumberPage(true);
}

// Returns an empty vector both when there are no lists and when nothing is selected, after telling
// the user why, so callers only need to test for empty.
std::vector<int> CExclusion_Wizard::SelectedAvailableRows()
{
    if (m_available->Count() == 0) {
        m_messages.Inform(Text(kAvailableEmptyText));
        return {};
    }
    const std::vector<int> selected = m_ui.available->SelectedRows();
    if (selected.empty())
        m_messages.Inform(Text(kSelectAvailableText));
    return selected;
}

void CExclusion_Wizard::UpdateList()
{
    // m_busy is set while a CWindowWork worker read runs; this stops a double-click from starting
    // a second read.
    if (m_busy)
        return;
    const std::vector<int> selected = SelectedAvailableRows();
    if (selected.empty())
        return;
    if (selected.size() > 1) {
        m_messages.Inform(Text(kSelectOneListToUpdateText));
        return;
    }
    const QString name = m_available->Texts().at(selected.front());
    QStringList numbers;
    QString error;
    bool read = false;
    {
        // The worker lambda writes read, numbers and error by reference, and they are only used
        // after this block has closed and released the wait state.
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] { read = m_store.ReadNumbers(name, &numbers, &error); });
    }
    // A list whose file is gone is an empty list.
    if (!read && QFileInfo::exists(m_store.ListPath(name))) {
        m_messages.Inform(error);
        return;
    }
    // m_editedName must be set before ShowNumberPage, which copies it into the name field; the
    // numbers are set after it because ShowNumberPage clears m_numbers.
    m_editedName = name;
    ShowNumberPage(false);
    m_numbers->SetTexts(numbers);
}

void CExclusion_Wizard::DeleteLists()
{
    const std::vector<int> selected = SelectedAvailableRows();
    if (selected.empty())
        return;
    if (!m_messages.AskYesNoDefaultNo(Text(kDeleteListsText)))
        return;
    // Works out what remains of both lists after the deletion and passes everything to the store
    // in one call; the models change only if that call succeeds.
    const QStringList names = TextsOf(*m_available, selected);
    QStringList available = m_available->Texts();
    QStringList inForce = m_inForce->Texts();
    for (const QString &name : names) {
        // removeAll also drops duplicate entries of the same name.
        available.removeAll(name);
        inForce.removeAll(name);
    }
    QString error;
    if (!m_store.DeleteLists(names, available, inForce, &error)) {
        m_messages.Inform(error);
        return;
    }
    m_available->SetTexts(available);
    m_inForce->SetTexts(inForce);
    // The in-force list passed to DeleteLists is the shown one, unsaved additions included, so
    // nothing is left pending afterwards.
    m_inForceChanged = false;
    Reload();
}

void CExclusion_Wizard::AddToInForce()
{
    const std::vector<int> selected = SelectedAvailableRows();
    if (selected.empty())
        return;
    const QStringList names = TextsOf(*m_available, selected);
    PutInForce(names, kAlreadyInUseText);
}

void CExclusion_Wizard::AddAllToInForce()
{
    PutInForce(m_available->Texts(), kAllInUseText);
}

// Appends, in order, each name not already in force; a name repeated in names is added once, since
// the check sees the earlier append. Example: in force ["A"], names ["A","B"] adds only "B". If
// nothing was added, the user is told and the flag stays as it was.
void CExclusion_Wizard::PutInForce(const QStringList &names, const char *noneAdded)
{
    int added = 0;
    for (const QString &name : names) {
        if (!m_inForce->Texts().contains(name)) {
            m_inForce->Append(name);
            ++added;
        }
    }
    if (added == 0) {
        m_messages.Inform(Text(noneAdded));
        return;
    }
    m_inForceChanged = true;
}

void CExclusion_Wizard::RemoveFromInForce()
{
    // The flag is set only when rows were actually removed.
    if (RemoveSelected(m_ui.inForce, m_inForce, kInForceEmptyText, kSelectInForceText))
        m_inForceChanged = true;
}

void CExclusion_Wizard::RemoveAllFromInForce()
{
    if (m_inForce->Count() == 0) {
        m_messages.Inform(Text(kInForceEmptyText));
        return;
    }
    m_inForce->Clear();
    m_inForceChanged = true;
}

// Example: 1 gives "1 number" and 3 gives "3 numbers"; an existing list also gets a warning that
// its saved numbers are replaced.
QString SaveListQuestion(const QString &name, int numbers, bool newList)
{
    const QString count = numbers == 1 ? QStringLiteral("1 number") : QStringLiteral("%1 numbers").arg(numbers);
    if (newList)
        return QStringLiteral("Save the new exclusion list \"%1\" with %2?").arg(name, count);
    return QStringLiteral("Save the exclusion list \"%1\" with %2? The numbers saved in it before are replaced.")
        .arg(name, count);
}

// Builds at most two notes plus a closing sentence, and returns empty when neither applies.
// Example: available ["A","B"], saved ["A"], shown ["A"] gives only the note "Not in force: "B".
// ..." followed by the sentence about "Use Exclusion Rules".
QString InForceNoticeText(const QStringList &available, const QStringList &shownInForce,
                          const QStringList &savedInForce)
{
    QStringList notes;
    // QStringList comparison is order-sensitive, so the same names in a different order also count
    // as unsaved.
    if (shownInForce != savedInForce)
        notes << QStringLiteral("Your changes to 'Exclude when sending SMS' take effect when you press Save.");
    QStringList idle;
    for (const QString &name : available)
        if (!savedInForce.contains(name))
            idle << QLatin1Char('"') + name + QLatin1Char('"');
    if (!idle.isEmpty())
        notes << QStringLiteral("Not in force: %1. To put a list in force, add it to 'Exclude when sending SMS' and "
                                "press Save.")
                     .arg(idle.join(QStringLiteral(", ")));
    if (notes.isEmpty())
        return {};
    return notes.join(QLatin1Char(' '))
        + QStringLiteral(" Numbers are left out only while \"Use Exclusion Rules\" is ticked in the main window.");
}

// Example: ["A","B"] gives "Save "A", "B" as the lists in force? ... numbers on them are left out
// when sending."; ["A"] uses "list" and "it".
QString SaveInForceQuestion(const QStringList &lists)
{
    if (lists.isEmpty())
        return QStringLiteral("Save with no list in force? No number is then excluded when sending.");
    QStringList quoted;
    for (const QString &list : lists)
        quoted << QLatin1Char('"') + list + QLatin1Char('"');
    return QStringLiteral("Save %1 as the %2 in force? With \"Use Exclusion Rules\" ticked in the main window, "
                          "numbers on %3 are left out when sending.")
        .arg(quoted.join(QStringLiteral(", ")), lists.size() == 1 ? QStringLiteral("list") : QStringLiteral("lists"),
             lists.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

void CExclusion_Wizard::SaveInForce()
{
    // The question's default answer is no, so the in-force list is only written after an explicit
    // choice.
    if (!m_messages.AskNamedDefaultNo(SaveInForceQuestion(m_inForce->Texts()), Text(kPutInForceText),
                                      Text(kKeepEditingText)))
        return;
    QString error;
    if (!m_store.WriteInForce(m_inForce->Texts(), &error)) {
        m_messages.Inform(error);
        return;
    }
    m_inForceChanged = false;
    Reload();
}

// Asks separately about unsaved numbers and an unsaved in-force list, writes what the user agrees
// to, calls Reload once if anything was written, and then closes with Accepted even if a write
// failed. While busy it does nothing.
void CExclusion_Wizard::CloseWizard()
{
    if (m_busy)
        return;
    bool saved = false;
    // WriteNumbers comes first in the expression so it is always evaluated, not short-circuited.
    if (m_numbersChanged && m_messages.AskYesNo(Text(kUnsavedNumbersText)))
        saved = WriteNumbers() || saved;
    if (m_inForceChanged && m_messages.AskYesNo(Text(kUnsavedInForceText))) {
        QString error;
        if (m_store.WriteInForce(m_inForce->Texts(), &error))
            saved = true;
        else
            m_messages.Inform(error);
    }
    if (saved)
        Reload();
    done(QDialog::Accepted);
}

// Escape and the title-bar close button go through CloseWizard too, so the unsaved-change
// questions appear, and the dialog stays open while busy.
void CExclusion_Wizard::reject()
{
    CloseWizard();
}

// --- second page ---------------------------------------------------------------

void CExclusion_Wizard::ShowNumberPage(bool newList)
{
    // Resets the page for a fresh edit. A new list starts with an empty, editable name, Next
    // enabled and the number controls disabled until Next accepts a name. An existing list uses
    // m_editedName, which the caller sets first, and enables Update Name and the number controls.
    m_newList = newList;
    m_numbersChanged = false;
    m_numbers->Clear();
    m_ui.filePath->clear();
    m_ui.number->clear();
    if (newList) {
        m_editedName.clear();
        m_ui.name->clear();
        m_ui.currentList->setText(CurrentListText(QString()));
    } else {
        m_ui.name->setText(m_editedName);
        m_ui.currentList->setText(CurrentListText(m_editedName));
    }
    m_ui.name->setEnabled(true);
    m_ui.next->setEnabled(newList);
    m_ui.updateName->setEnabled(!newList);
    SetNumbersEnabled(!newList);
    m_ui.pages->setCurrentIndex(1);
    (newList ? static_cast<QWidget *>(m_ui.name) : m_ui.number)->setFocus();
}

// Toggles every control that edits numbers together; the name field, Next, Update Name and Back
// are left out, so Back stays usable.
void CExclusion_Wizard::SetNumbersEnabled(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_ui.filePath, m_ui.browse, m_ui.load, m_ui.number,
                                                       m_ui.addNumber, m_ui.updateNumber, m_ui.removeNumber,
                                                       m_ui.numbers, m_ui.exportNumbers, m_ui.saveNumbers})
        w->setEnabled(on);
}

void CExclusion_Wizard::Next()
{
    const QString name = m_ui.name->text();
    // Checks the name against every stored list name; any result other than Ok is shown and keeps
    // the user on the name field.
    const records::ListNameCheck check = records::CheckListName(name, m_available->Texts());
    if (check != records::ListNameCheck::Ok) {
        m_messages.Inform(records::ListNameCheckText(check));
        m_ui.name->setFocus();
        return;
    }
    m_editedName = name;
    m_numbers->Clear();
    m_numbersChanged = false;
    m_ui.currentList->setText(CurrentListText(name));
    m_ui.name->setEnabled(false);
    m_ui.next->setEnabled(false);
    SetNumbersEnabled(true);
    m_ui.number->setFocus();
    // If a file path was already typed before Next and the file exists, it is imported at once
    // into the new list.
    const QString path = m_ui.filePath->text();
    if (!path.isEmpty() && QFileInfo::exists(path))
        ImportFile(path);
}

// Only for an existing list. The name is checked against the other names, so an unchanged name
// passes the check and then returns without touching the store. A failed rename shows a general
// file-access message rather than the store's error.
void CExclusion_Wizard::UpdateName()
{
    if (m_newList || m_editedName.isEmpty())
        return;
    const QString name = m_ui.name->text();
    QStringList others = m_available->Texts();
    others.removeAll(m_editedName);
    const records::ListNameCheck check = records::CheckListName(name, others);
    if (check != records::ListNameCheck::Ok) {
        m_messages.Inform(records::ListNameCheckText(check));
        m_ui.name->setFocus();
        return;
    }
    if (name == m_editedName)
        return;
    QString error;
    if (!m_store.RenameList(m_editedName, name, &error)) {
        m_messages.Inform(Text(records::kFileAccessErrorText));
        return;
    }
    // Replaces the name in place, so its position in each model is kept; a model without the name
    // is left alone.
    auto rename = [this, &name](CTextListModel *model) {
        const qsizetype at = model->Texts().indexOf(m_editedName);
        if (at >= 0)
            model->Replace(int(at), name);
    };
    rename(m_available);
    rename(m_inForce);
    m_editedName = name;
    m_ui.currentList->setText(CurrentListText(name));
    Reload();
}

void CExclusion_Wizard::AddNumber()
{
    // An empty result means the input is not a valid number.
    const QString number = records::ExclusionNumberOf(m_ui.number->text());
    if (number.isEmpty()) {
        m_messages.Inform(Text(messages::kInvalidNumberText));
        m_ui.number->setFocus();
        return;
    }
    if (records::HasNumber(m_numbers->Texts(), number)) {
        m_messages.Inform(Text(messages::kDuplicateNumberText));
        m_ui.number->setFocus();
        return;
    }
    // New numbers go to the top, so the latest one added is shown first.
    m_numbers->Insert(0, number);
    m_numbersChanged = true;
    m_ui.number->clear();
    m_ui.number->setFocus();
}

void CExclusion_Wizard::UpdateNumber()
{
    if (m_numbers->Count() == 0) {
        m_messages.Inform(Text(records::kExclusionNumberEmptyText));
        return;
    }
    const std::vector<int> selected = m_ui.numbers->SelectedRows();
    // Exactly one row must be selected, since the dialog edits one number.
    if (selected.size() != 1) {
        m_messages.Inform(Text(kSelectOneNumberText));
        return;
    }
    CUpdate_Ex_Num dialog(m_numbers->Texts(), selected.front(), m_messages, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only a changed number marks the list as unsaved, so pressing OK on an unchanged value does
    // not.
    if (dialog.Number() != m_numbers->Texts().at(selected.front())) {
        m_numbers->Replace(selected.front(), dialog.Number());
        m_numbersChanged = true;
    }
}

void CExclusion_Wizard::RemoveNumbers()
{
    if (RemoveSelected(m_ui.numbers, m_numbers, records::kExclusionNumberEmptyText, kSelectNumbersText))
        m_numbersChanged = true;
}

// Shared by the in-force list and the number list; returns true only when rows were removed, so
// each caller sets its own flag.
bool CExclusion_Wizard::RemoveSelected(CListView *view, CTextListModel *model, const char *emptyText,
                                       const char *noneSelectedText)
{
    if (model->Count() == 0) {
        m_messages.Inform(Text(emptyText));
        return false;
    }
    const std::vector<int> selected = view->SelectedRows();
    if (selected.empty()) {
        m_messages.Inform(Text(noneSelectedText));
        return false;
    }
    model->Remove(selected);
    return true;
}

void CExclusion_Wizard::Browse()
{
    const QString path = m_files.OpenFileName(QStringLiteral("Open"), CContactsFileImport::StartFolder(),
                                              Text(kContactsFileFilter));
    // A cancelled dialog returns an empty path and leaves the field as it was.
    if (!path.isEmpty())
        m_ui.filePath->setText(path);
}

void CExclusion_Wizard::LoadFile()
{
    const QString path = m_ui.filePath->text();
    if (path.isEmpty()) {
        m_messages.Warn(Text(kSelectFilePathText));
        return;
    }
    if (!QFileInfo::exists(path)) {
        m_messages.Warn(Text(kFileNotFoundText));
        return;
    }
    ImportFile(path);
}

// Picks the importer by lower-cased suffix ("Data.TXT" gives "txt"), passing it the current
// numbers. Any other suffix is refused. For workbooks the user first picks a sheet and columns,
// and cancelling that returns without a message. Added numbers go to the top as one block, and a
// refused count is reported after them.
void CExclusion_Wizard::ImportFile(const QString &path)
{
    if (m_busy)
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QStringList existing = m_numbers->Texts();
    records::ExclusionImport result;
    if (suffix == QLatin1String("txt")) {
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] { result = records::ImportNumbersFromText(path, existing); });
    } else if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")) {
        int sheet = -1;
        QList<int> columns;
        if (!ChooseSheetColumns(path, this, &m_busy, m_messages, &sheet, &columns))
            return;
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] { result = records::ImportNumbersFromWorkbook(path, sheet, columns, existing); });
    } else {
        m_messages.Inform(Text(kInvalidFileText));
        return;
    }
    if (!result.ok) {
        m_messages.Inform(result.error);
        return;
    }
    if (!result.added.isEmpty()) {
        m_numbers->InsertAll(0, result.added);
        m_numbersChanged = true;
    }
    if (result.refused)
        m_messages.Inform(Text(records::kNumbersSkippedText));
}

bool CExclusion_Wizard::WriteNumbers()
{
    // Returns false without a message when there is no list name yet (a new list before Next) or
    // no numbers, which CloseWizard and Back rely on.
    if (m_editedName.isEmpty() || m_numbers->Count() == 0)
        return false;
    QString error;
    bool written = false;
    {
        // The texts are copied on the window thread before the worker starts, so the worker never
        // reads the model.
        const QStringList numbers = m_numbers->Texts();
        CWindowWork work(this, &m_busy, QString::fromLatin1(kPleaseWaitText));
        RunOnWorker([&] {
            written = m_newList ? m_store.SaveNewList(m_editedName, numbers, &error)
                                : m_store.SaveList(m_editedName, numbers, &error);
        });
    }
    if (!written) {
        m_messages.Inform(error);
        return false;
    }
    // After the first save a new list joins the stored lists and switches to edit mode, so later
    // saves use SaveList.
    if (m_newList) {
        m_available->Append(m_editedName);
        m_newList = false;
    }
    m_numbersChanged = false;
    return true;
}

void CExclusion_Wizard::SaveNumbers()
{
    if (m_numbers->Count() == 0) {
        m_messages.Inform(Text(records::kExclusionNumberEmptyText));
        return;
    }
    // Default answer no; the question tells whether the list is new and how many numbers it holds.
    if (!m_messages.AskNamedDefaultNo(SaveListQuestion(m_editedName, m_numbers->Count(), m_newList),
                                      Text(kSaveListText), Text(kKeepEditingText)))
        return;
    if (!WriteNumbers())
        return;
    // The page is left only after a successful write, so a failed save keeps the edits on screen.
    LeaveNumberPage();
    Reload();
}

// Drops the edited list and returns to the list page; the models on page one are not touched.
void CExclusion_Wizard::LeaveNumberPage()
{
    m_numbers->Clear();
    m_numbersChanged = false;
    m_editedName.clear();
    m_ui.pages->setCurrentIndex(0);
}

void CExclusion_Wizard::Back()
{
    if (m_busy)
        return;
    // Answering no throws the changes away; a failed write has already shown its error and the
    // page is still left.
    if (m_numbersChanged && m_messages.AskYesNo(Text(kUnsavedNumbersText)) && WriteNumbers())
        Reload();
    LeaveNumberPage();
}

void CExclusion_Wizard::ExportNumbers()
{
    // m_busy is also passed to RunStoreExport, which keeps a second click from starting another
    // export.
    if (m_busy)
        return;
    if (m_numbers->Count() == 0) {
        m_messages.Inform(Text(records::kExclusionNumberEmptyText));
        return;
    }
    RunStoreExport({this, &m_busy, m_files, m_messages},
                   {storage::StoreExportFormat::Xls, storage::StoreExportFormat::Xlsx, storage::StoreExportFormat::Txt},
                   m_numbers->Texts(), records::ExportExclusionNumbers, Text(records::kExclusionExportedText));
}

// --- the number dialog -----------------------------------------------------------

CUpdate_Ex_Num::CUpdate_Ex_Num(const QStringList &numbers, int row, app::CMessageService &messages, QWidget *parent)
    : QDialog(parent), m_numbers(numbers), m_row(row), m_messages(messages)
{
    // Edits the number at row of a copy of the list, which it uses to check the new value against
    // the other numbers.
    setObjectName(QStringLiteral("CUpdate_Ex_Num"));
    setWindowTitle(QStringLiteral("Update Exclusion Number"));
    auto *layout = new QVBoxLayout(this);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Exclusion Number :"), this));
    m_edit = new QLineEdit(numbers.at(row), this);
    m_edit->setMaxLength(records::kExclusionNumberMaxChars);
    line->addWidget(m_edit);
    layout->addLayout(line);
    const CDialogButtons buttons = MakeOkCancelRow(this);
    m_ok = buttons.ok;
    layout->addLayout(buttons.row);
    // Only OK is routed through OnOk, so the dialog accepts only a valid number that differs from
    // all the others.
    connect(m_ok, &QPushButton::clicked, this, &CUpdate_Ex_Num::OnOk);
}

void CUpdate_Ex_Num::OnOk()
{
    const QString number = records::ExclusionNumberOf(m_edit->text());
    if (number.isEmpty()) {
        m_messages.Inform(QString::fromLatin1(messages::kInvalidNumberText));
        m_edit->setFocus();
        return;
    }
    for (int i = 0; i < m_numbers.size(); ++i) {
        // Skips the number's own row, so re-entering the current value passes; the comparison
        // ignores case.
        if (i != m_row && m_numbers.at(i).compare(number, Qt::CaseInsensitive) == 0) {
            m_messages.Inform(QString::fromLatin1(messages::kDuplicateNumberText));
            m_edit->setFocus();
            return;
        }
    }
    m_result = number;
    accept();
}

// Creates the wizard over the main window, loads the stored lists before showing it, and blocks
// until it closes; the wizard lives on the stack and is destroyed on return.
void ShowExclusionWizard(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                         std::function<void(QWidget *busy)> reloadInForce, QWidget *mainWindow)
{
    CExclusion_Wizard wizard(state, messages, files, std::move(reloadInForce), mainWindow);
    wizard.LoadLists();
    wizard.exec();
}

} // namespace velmo::ui
