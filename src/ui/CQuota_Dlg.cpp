#include "ui/CQuota_Dlg.h"

#include "devices/DeviceRow.h"
#include "devices/DeviceTables.h"
#include "platform/Trace.h"
#include "ui/DialogButtons.h"
#include "ui/LayoutSpacing.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QValidator>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace velmo::ui {

namespace {
const QString kAuto = sending::QuotaTypeText(sending::QuotaType::Auto);
const QString kManual = sending::QuotaTypeText(sending::QuotaType::Manual);

// Digits only as the user types; text that got in any other way is cut back
// to its leading digits when the cell is left.
class CQuotaDigits : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        for (const QChar c : input)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Invalid;
        return Acceptable;
    }
    void fixup(QString &input) const override { input = sending::QuotaCellText(input); }
};
} // namespace

// The in-place editors: a choice of "Auto"/"Manual" for the type, a digits-only
// field for the quota. A chosen type goes to the window, which also moves the
// quota aside or back.
class CQuotaDelegate : public QStyledItemDelegate {
public:
    CQuotaDelegate(std::function<void(int row, const QString &type)> typeChosen, QObject *parent)
        : QStyledItemDelegate(parent), m_typeChosen(std::move(typeChosen))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        QWidget *editor = nullptr;
        if (index.column() == CQuota_Dlg::kType) {
            auto *choice = new QComboBox(parent);
            choice->setObjectName(QStringLiteral("quotaTypeEditor"));
            choice->addItems({kAuto, kManual});
            // A choice is final at once, as in a drop-down list.
            connect(choice, &QComboBox::activated, this, [this, choice] {
                Q_EMIT const_cast<CQuotaDelegate *>(this)->commitData(choice);
                Q_EMIT const_cast<CQuotaDelegate *>(this)->closeEditor(choice);
            });
            editor = choice;
        } else if (index.column() == CQuota_Dlg::kQuota) {
            auto *field = new QLineEdit(parent);
            field->setObjectName(QStringLiteral("quotaEditor"));
            field->setMaxLength(sending::kMaxQuotaDigits);
            field->setValidator(new CQuotaDigits(field));
            editor = field;
        }
        m_open = editor;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *choice = qobject_cast<QComboBox *>(editor))
            choice->setCurrentIndex(text == kAuto ? 0 : 1);
        else if (auto *field = qobject_cast<QLineEdit *>(editor))
            field->setText(text);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *choice = qobject_cast<QComboBox *>(editor))
            m_typeChosen(index.row(), choice->currentText());
        else if (auto *field = qobject_cast<QLineEdit *>(editor))
            model->setData(index, sending::QuotaCellText(field->text()));
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (editor == m_open)
            m_open = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Takes what an open editor holds, as leaving it would.
    void CommitOpenEditor()
    {
        if (m_open) {
            QWidget *editor = m_open;
            m_open = nullptr;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor);
        }
    }

private:
    std::function<void(int, const QString &)> m_typeChosen;
    mutable QPointer<QWidget> m_open;
};

CQuota_Dlg::CQuota_Dlg(devices::CDeviceTables &tables, int totalMessages, app::CMessageService &messages,
                       QWidget *parent)
    : QDialog(parent), m_tables(tables), m_messages(messages), m_totalMessages(totalMessages),
      m_saved(tables.QuotaLines()), m_savedAssigned(tables.QuotaAssigned())
{
    setObjectName(QStringLiteral("CQuota_Dlg"));
    setWindowTitle(QStringLiteral("Assign Quota"));
    // While the window is open nothing counts as assigned; OK assigns anew.
    m_tables.SetQuotaAssigned(false);
    BuildControls();

    for (const sending::QuotaLine &line : m_saved)
        AddRow(line);
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (item->column() == kPort || item->column() == kQuota)
            RefreshTotals();
    });
    m_ui.total->setText(QString::number(m_totalMessages));
    RefreshTotals();
    if (m_model->rowCount() > 0)
        m_ui.list->setCurrentIndex(m_model->index(0, kPort));
    GiveLayoutsSpacing(this);
    resize(640, 340);
}

CQuota_Dlg::~CQuota_Dlg() = default;

void CQuota_Dlg::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    m_model = new QStandardItemModel(0, kColumnCount, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Com Port"), QStringLiteral("Com Port Details"),
                                        QStringLiteral("Quota Type"), QStringLiteral("Assign Quota"),
                                        QStringLiteral("Last")});
    m_ui.list = new QTableView(this);
    m_ui.list->setObjectName(QStringLiteral("quotaList"));
    m_ui.list->setModel(m_model);
    m_delegate = new CQuotaDelegate([this](int row, const QString &type) { SetRowType(row, type); }, this);
    m_ui.list->setItemDelegate(m_delegate);
    m_ui.list->setShowGrid(true);
    m_ui.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui.list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ui.list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed);
    m_ui.list->verticalHeader()->hide();
    const int widths[kColumnCount] = {100, 250, 120, 120, 0};
    for (int column = 0; column < kColumnCount; ++column)
        m_ui.list->setColumnWidth(column, widths[column]);
    m_ui.list->setColumnHidden(kLast, true);
    layout->addWidget(m_ui.list, 1);

    auto *totals = new QGridLayout;
    const auto addTotal = [&](int row, const QString &caption, const QString &name) {
        auto *value = new QLabel(this);
        value->setObjectName(name);
        totals->addWidget(new QLabel(caption, this), row, 0);
        totals->addWidget(value, row, 1);
        return value;
    };
    m_ui.total = addTotal(0, QStringLiteral("Total Messages :"), QStringLiteral("totalMessages"));
    m_ui.assigned = addTotal(1, QStringLiteral("Quota Assigned :"), QStringLiteral("quotaAssigned"));
    m_ui.available = addTotal(2, QStringLiteral("Available Quota :"), QStringLiteral("availableQuota"));
    totals->setColumnStretch(2, 1);
    layout->addLayout(totals);

    const CDialogButtons buttons = MakeOkCancelRow(this, false);
    m_ui.reset = new QPushButton(QStringLiteral("Reset"), this);
    m_ui.reset->setAutoDefault(false);
    buttons.row->insertWidget(0, m_ui.reset);
    m_ui.ok = buttons.ok;
    m_ui.cancel = buttons.cancel;
    layout->addLayout(buttons.row);
    connect(m_ui.reset, &QPushButton::clicked, this, &CQuota_Dlg::OnReset);
    connect(m_ui.ok, &QPushButton::clicked, this, &CQuota_Dlg::OnOk);
}

void CQuota_Dlg::AddRow(const sending::QuotaLine &line)
{
    QList<QStandardItem *> items;
    // The hidden last column keeps the number of a row switched to Auto.
    for (const QString &text :
         {line.PortName, line.Description, sending::QuotaTypeText(line.Type), sending::QuotaCellOf(line), kAuto}) {
        auto *item = new QStandardItem(text);
        item->setEditable(false);
        items.append(item);
    }
    items[kPort]->setCheckable(true);
    items[kPort]->setCheckState(line.Ticked ? Qt::Checked : Qt::Unchecked);
    items[kType]->setEditable(true);
    m_model->appendRow(items);
    SetQuotaEditable(m_model->rowCount() - 1);
}

QList<sending::QuotaLine> CQuota_Dlg::Rows() const
{
    QList<sending::QuotaLine> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const auto text = [&](int column) { return m_model->item(row, column)->text(); };
        const bool manual = text(kType) == kManual;
        rows.append({text(kPort), text(kDetails), manual ? sending::QuotaType::Manual : sending::QuotaType::Auto,
                     manual ? sending::QuotaOfCell(text(kQuota)) : 0u,
                     m_model->item(row, kPort)->checkState() == Qt::Checked});
    }
    return rows;
}

void CQuota_Dlg::SetRowType(int row, const QString &type)
{
    const QString current = m_model->item(row, kType)->text();
    if (type == current)
        return;
    // Switching to Auto keeps the number aside; back to Manual brings it back.
    if (type == kAuto)
        m_model->item(row, kLast)->setText(sending::QuotaCellText(m_model->item(row, kQuota)->text()));
    const QString last = m_model->item(row, kLast)->text();
    m_model->item(row, kType)->setText(type);
    const bool noNumber = last == kAuto || last.isEmpty();
    m_model->item(row, kQuota)->setText(type == kAuto ? kAuto : noNumber ? QStringLiteral("0") : last);
    SetQuotaEditable(row);
}

// An Auto row has no number to assign.
void CQuota_Dlg::SetQuotaEditable(int row)
{
    m_model->item(row, kQuota)->setEditable(m_model->item(row, kType)->text() != kAuto);
}

void CQuota_Dlg::RefreshTotals()
{
    const sending::QuotaTotals totals = sending::QuotaTotalsOf(Rows(), m_totalMessages);
    m_ui.assigned->setText(QString::number(totals.Assigned));
    m_ui.available->setText(QString::number(totals.Available));
}

void CQuota_Dlg::OnReset()
{
    m_delegate->CommitOpenEditor();
    if (!m_messages.AskYesNoDefaultNo(QLatin1String(sending::kResetQuotaQuestion), app::MessageIcon::Warning))
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        for (int column : {kType, kQuota, kLast})
            m_model->item(row, column)->setText(kAuto);
        SetQuotaEditable(row);
    }
    RefreshTotals();
}

void CQuota_Dlg::OnOk()
{
    m_delegate->CommitOpenEditor();
    const QList<sending::QuotaLine> rows = Rows();
    // Written before the verdict, as not assigned; Cancel puts back the old ones.
    for (const sending::QuotaLine &row : rows)
        m_tables.SetQuota(devices::PortNumberOf(row.PortName), row.Type, row.Quota, row.Ticked);
    const sending::QuotaVerdict verdict = sending::JudgeQuotaRows(rows, m_totalMessages);
    if (verdict.kind == sending::QuotaVerdict::Kind::Refuse) {
        m_messages.Inform(verdict.text);
        return;
    }
    if (verdict.kind == sending::QuotaVerdict::Kind::Ask && !m_messages.AskOkCancel(verdict.text))
        return;
    for (const sending::QuotaLine &row : rows)
        qCDebug(trace::lcDevices).noquote()
            << QStringLiteral("quota: %1").arg(trace::OneLine(sending::QuotaLineText(row)));
    m_tables.SetQuotaAssigned(true);
    accept();
}

void CQuota_Dlg::reject()
{
    for (const sending::QuotaLine &line : m_saved)
        m_tables.SetQuota(devices::PortNumberOf(line.PortName), line.Type, line.Quota, line.Ticked);
    m_tables.SetQuotaAssigned(m_savedAssigned);
    QDialog::reject();
}

bool RunQuotaWindow(devices::CDeviceTables &tables, int totalMessages, app::CMessageService &messages,
                    QWidget *parent)
{
    CQuota_Dlg window(tables, totalMessages, messages, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace velmo::ui
