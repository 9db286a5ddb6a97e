/*
 * A Qt table model of recipient rows (number and message), together with the rules for a number
 * and the checks that decide whether a new or edited number may enter. Beside the rows it keeps a
 * count of rows per number key, a count of rows with an empty message and an exclusion set; the
 * checks consult these through the SkipDuplicates and UseExclusion options. Every change runs
 * inside the model's begin/end signals, keeps the two counts in step through Count, and ends in
 * AfterCountChange. AcceptNewNumber counts a number before its row exists, so InsertAcceptedRows
 * must follow it; every other insert counts its own rows.
 */
#include "messages/RecipientList.h"

#include "settings/AppPaths.h"
#include "storage/CStdioFileEx.h"

#include <algorithm>

namespace velmo::messages {

namespace {

// The same characters the file reader drops while it reads.
bool IsDropped(QChar c)
{
    return c == u'-' || c == u' ' || c == u'(' || c == u')';
}

// Removing rows range by range moves the tail once per range; past this many
// ranges one compaction and a reset are cheaper.
constexpr int kMaxRemoveRanges = 16;

} // namespace

// Scans for the first dropped character, copies the text before it once, then filters the rest.
// For example, "(02) 555-1234" finds "(" at 0 and yields "025551234".
QString NormalizeNumber(const QString &text)
{
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *first = std::find_if(begin, end, IsDropped);
    if (first == end)
        return text; // shared, no copy: the usual case for clean numbers
    QString out;
    // At least one character is dropped, so size() - 1 is enough room.
    out.reserve(text.size() - 1);
    out.append(begin, first - begin);
    for (const QChar *p = first + 1; p < end; ++p) {
        if (!IsDropped(*p))
            out.append(*p);
    }
    return out;
}

// A number must be non-empty, hold "+" only as its first character, be no longer than
// kMaxNumberLength, and contain only digits, "+", "-" and, with `allowComma`, commas. For example,
// "+4412" passes and "44+12" fails.
bool IsValidNumber(const QString &number, bool allowComma)
{
    if (number.isEmpty())
        return false;
    if (number.indexOf(u'+', 1) >= 0)
        return false;
    if (number.size() > kMaxNumberLength)
        return false;
    for (QChar c : number) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || (allowComma && u == u',');
        if (!ok)
            return false;
    }
    return true;
}

CRecipientList::CRecipientList(const settings::CMainOptions &options, QObject *parent)
    : QAbstractTableModel(parent), m_options(options)
{
}

// --- model -------------------------------------------------------------------

int CRecipientList::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : RowCount();
}

int CRecipientList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CRecipientList::data(const QModelIndex &index, int role) const
{
    // Rows beyond RowCount() yield an empty variant instead of indexing out of range.
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const RecipientRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == kNumberColumn)
            return row.Number;
        if (index.column() == kMessageColumn)
            return row.Message;
        return {};
    case Qt::ToolTipRole:
        // Messages run to 1600 characters, far wider than the column.
        if (index.column() == kMessageColumn)
            return row.Message;
        return {};
    default:
        return {};
    }
}

QVariant CRecipientList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == kNumberColumn)
            return QStringLiteral("Number");
        if (section == kMessageColumn)
            return QStringLiteral("Message");
        return {};
    }
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- reading -----------------------------------------------------------------

NumberKey CRecipientList::Key(const QString &number)
{
    // Numbers are digits, "+" and "-": nothing to fold, so the key holds the
    // number itself, shared rather than copied.
    for (QChar c : number) {
        // Only text with a non-ASCII character or an ASCII capital needs case folding; for
        // example, "ABC" is keyed as "abc".
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z')) {
            QString folded = number.toCaseFolded();
            const size_t hash = qHash(folded);
            return {std::move(folded), hash};
        }
    }
    // The hash is computed once here and carried in the key.
    return {number, qHash(number)};
}

bool CRecipientList::ContainsNumber(const QString &number) const
{
    return m_numbers.contains(Key(number));
}

bool CRecipientList::IsExcluded(const QString &number) const
{
    return m_exclusion.contains(Key(number));
}

// --- checks ------------------------------------------------------------------

QString NumberRefusalText(NumberRefusal refusal)
{
    // None has no text and returns an empty string.
    switch (refusal) {
    case NumberRefusal::Invalid: return QString::fromLatin1(kInvalidNumberText);
    case NumberRefusal::Duplicate: return QString::fromLatin1(kDuplicateNumberText);
    case NumberRefusal::Excluded: return QString::fromLatin1(kExcludedNumberText);
    case NumberRefusal::None: break;
    }
    return QString();
}

// Reports what AcceptNewNumber would decide without counting anything. Duplicates are tested
// before the exclusion set, so a number that is both reports Duplicate.
NumberCheck CRecipientList::CheckNewNumber(const QString &text) const
{
    const QString number = NormalizeNumber(text);
    if (!IsValidNumber(number))
        return {QString(), NumberRefusal::Invalid};
    const bool skipDuplicates = m_options.SkipDuplicates.load();
    const bool useExclusion = m_options.UseExclusion.load();
    // Skips building the key when neither option is on.
    if (skipDuplicates || useExclusion) {
        const NumberKey key = Key(number);
        if (skipDuplicates && m_numbers.contains(key))
            return {QString(), NumberRefusal::Duplicate};
        if (useExclusion && m_exclusion.contains(key))
            return {QString(), NumberRefusal::Excluded};
    }
    return {number, NumberRefusal::None};
}

void CRecipientList::ExpectNewNumbers(qsizetype expected)
{
    // Grows the count table only when the expected total exceeds its capacity.
    const qsizetype keys = m_numbers.size() + expected;
    if (keys > m_numbers.capacity())
        m_numbers.reserve(keys); // one rehash for the block, not several
}

// Accepting registers the number in m_numbers at once, so a later candidate in the same import
// meets it as a duplicate; the caller must then insert the row with InsertAcceptedRows.
NumberCheck CRecipientList::AcceptNewNumber(const QString &text)
{
    const QString number = NormalizeNumber(text);
    if (!IsValidNumber(number))
        return {QString(), NumberRefusal::Invalid};
    const NumberKey key = Key(number);
    const bool useExclusion = m_options.UseExclusion.load();
    if (m_options.SkipDuplicates.load()) {
        // One look-up finds a duplicate and takes the number's place.
        int &holders = m_numbers[key];
        if (holders > 0)
            return {QString(), NumberRefusal::Duplicate};
        if (useExclusion && m_exclusion.contains(key)) {
            // Drops the zero entry just created, so an excluded number leaves no key behind.
            m_numbers.remove(key);
            return {QString(), NumberRefusal::Excluded};
        }
        holders = 1;
        return {number, NumberRefusal::None};
    }
    if (useExclusion && m_exclusion.contains(key))
        return {QString(), NumberRefusal::Excluded};
    // Without SkipDuplicates repeated numbers are still counted per row, so removing one row later
    // leaves the others counted.
    ++m_numbers[key];
    return {number, NumberRefusal::None};
}

NumberCheck CRecipientList::CheckEditedNumber(int index, const QString &text) const
{
    if (index < 0 || index >= RowCount())
        return {QString(), NumberRefusal::Invalid};
    const QString &current = m_rows.at(index).Number;
    // Text equal to the row's current number passes without normalisation or any test.
    if (text == current)
        return {current, NumberRefusal::None};

    const QString number = NormalizeNumber(text);
    if (!IsValidNumber(number))
        return {QString(), NumberRefusal::Invalid};
    if (m_options.SkipDuplicates.load()) {
        const NumberKey key = Key(number);
        int holders = m_numbers.value(key, 0);
        // For example, a row holding "555" counted once and edited to "5-55" normalises to "555";
        // its count drops to 0, so the edit passes.
        if (Key(current) == key)
            --holders; // the edited row itself does not count
        if (holders > 0)
            return {QString(), NumberRefusal::Duplicate};
    }
    // The exclusion set is consulted whether or not SkipDuplicates is on.
    if (m_options.UseExclusion.load() && IsExcluded(number))
        return {QString(), NumberRefusal::Excluded};
    return {number, NumberRefusal::None};
}

// --- changes -----------------------------------------------------------------

void CRecipientList::Count(const RecipientRow &row, int delta)
{
    // Adding counts the key; removing decrements it and erases it at 0, so only numbers still
    // present keep an entry. The blank-message count moves by the same delta.
    const NumberKey key = Key(row.Number);
    if (delta > 0) {
        m_numbers[key] += delta;
    } else {
        auto it = m_numbers.find(key);
        if (it != m_numbers.end()) {
            *it += delta;
            if (*it <= 0)
                m_numbers.erase(it);
        }
    }
    if (row.Message.isEmpty())
        m_blankRows += delta;
}

void CRecipientList::AfterCountChange()
{
    // An empty list forgets its last-applied message.
    if (m_rows.isEmpty())
        m_lastApplied.clear();
    Q_EMIT RowCountChanged(RowCount());
}

void CRecipientList::AddRow(const QString &number, const QString &message)
{
    RecipientRow row{number, message};
    beginInsertRows(QModelIndex(), 0, 0);
    // Counted inside the insert signals, before the views ask for the new row.
    Count(row, +1);
    m_rows.prepend(std::move(row)); // QList keeps room at the front: O(1) amortised
    endInsertRows();
    AfterCountChange();
}

void CRecipientList::InsertRows(int position, const QList<RecipientRow> &rows)
{
    InsertBlock(position, rows, false);
}

void CRecipientList::InsertAcceptedRows(int position, const QList<RecipientRow> &rows)
{
    InsertBlock(position, rows, true);
}

// `counted` is true when AcceptNewNumber already counted each number, so only blank messages are
// counted; otherwise every row is counted here.
void CRecipientList::InsertBlock(int position, const QList<RecipientRow> &rows, bool counted)
{
    if (rows.isEmpty())
        return;
    // An out-of-range position is clamped, so a negative one inserts at the top and a too-large
    // one appends.
    position = std::clamp(position, 0, RowCount());
    const int count = int(rows.size());
    beginInsertRows(QModelIndex(), position, position + count - 1);
    if (position == RowCount()) {
        m_rows.append(rows);
    } else {
        // One move of the tail, then the new rows in place.
        m_rows.insert(position, count, RecipientRow{});
        std::copy(rows.cbegin(), rows.cend(), m_rows.begin() + position);
    }
    if (counted) {
        for (const RecipientRow &row : rows)
            m_blankRows += int(row.Message.isEmpty());
    } else {
        ExpectNewNumbers(rows.size());
        for (const RecipientRow &row : rows)
            Count(row, +1);
    }
    endInsertRows();
    AfterCountChange();
}

// Stores the number as given without checking it. Uncounting before the change and counting after
// it keeps both counts right when the number or the message changes.
void CRecipientList::EditRow(int index, const QString &number, const QString &message)
{
    if (index < 0 || index >= RowCount())
        return;
    RecipientRow &row = m_rows[index];
    Count(row, -1);
    row.Number = number;
    row.Message = message;
    Count(row, +1);
    Q_EMIT dataChanged(this->index(index, kNumberColumn), this->index(index, kMessageColumn),
                       {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
}

void CRecipientList::DeleteRows(std::vector<int> rows)
{
    const int total = RowCount();
    // Out-of-range rows are dropped, then the rest are sorted and deduplicated, so the ranges
    // below are exact.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [total](int r) { return r < 0 || r >= total; }), rows.end());
    if (rows.empty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // e.g. rows {2,3,4,9} form 2 ranges.
    int ranges = 1;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i] != rows[i - 1] + 1)
            ++ranges;
    }

    if (ranges <= kMaxRemoveRanges) {
        // Few blocks: tell the views exactly what went, so selection and
        // scroll position survive. Last block first keeps earlier positions valid.
        size_t end = rows.size();
        // For {2,3,4,9}, row 9 is removed first, then rows 2 to 4, so the indices still to come do
        // not shift.
        while (end > 0) {
            size_t begin = end - 1;
            while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
                --begin;
            const int first = rows[begin];
            const int last = rows[end - 1];
            beginRemoveRows(QModelIndex(), first, last);
            for (int r = first; r <= last; ++r)
                Count(m_rows.at(r), -1);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            end = begin;
        }
    } else {
        // Many scattered rows: one pass that keeps the survivors in order.
        beginResetModel();
        // Survivors move down over deleted rows in place; `next` walks the sorted deletions
        // alongside.
        RecipientRow *data = m_rows.data();
        auto next = rows.cbegin();
        qsizetype kept = 0;
        for (qsizetype i = 0; i < total; ++i) {
            if (next != rows.cend() && *next == i) {
                Count(data[i], -1);
                ++next;
                continue;
            }
            if (kept != i)
                data[kept] = std::move(data[i]);
            ++kept;
        }
        // Shrinks the list to the survivors after the loop.
        m_rows.resize(kept);
        endResetModel();
    }
    AfterCountChange();
}

void CRecipientList::ClearAll()
{
    // The exclusion set is left as it is; AfterCountChange then clears the last-applied message
    // because the list is empty.
    beginResetModel();
    m_rows.clear();
    m_numbers.clear();
    m_blankRows = 0;
    endResetModel();
    AfterCountChange();
}

void CRecipientList::SetMessageOf(RecipientRow &row, const QString &message)
{
    // For example, setting "Hi" on a blank row adds 0 - 1 to the blank count.
    m_blankRows += int(message.isEmpty()) - int(row.Message.isEmpty());
    row.Message = message; // shared with every other row: no copy of the text
}

void CRecipientList::MessagesChanged(int first, int last)
{
    Q_EMIT dataChanged(index(first, kMessageColumn), index(last, kMessageColumn),
                       {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
}

// Returns the number of distinct in-range rows changed; one dataChanged covers the span from the
// lowest to the highest row.
int CRecipientList::SetMessagesAt(std::vector<int> rows, const QString &message)
{
    const int total = RowCount();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [total](int r) { return r < 0 || r >= total; }), rows.end());
    if (rows.empty())
        return 0;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    RecipientRow *data = m_rows.data();
    for (int r : rows)
        SetMessageOf(data[r], message);
    // One signal over the span: cheap, and views repaint only what they show.
    MessagesChanged(rows.front(), rows.back());
    return int(rows.size());
}

int CRecipientList::ApplyMessage(const QString &message, ApplyScope scope, const std::vector<int> &selected)
{
    int changed = 0;
    switch (scope) {
    case ApplyScope::All: {
        // An empty list returns 0 before the signal would be given the row range 0 to -1.
        if (m_rows.isEmpty())
            return 0;
        for (RecipientRow &row : m_rows)
            SetMessageOf(row, message);
        changed = RowCount();
        MessagesChanged(0, RowCount() - 1);
        break;
    }
    case ApplyScope::Selected:
        changed = SetMessagesAt(selected, message);
        break;
    case ApplyScope::Blank: {
        // The blank count spares a full scan when no row is blank.
        if (m_blankRows == 0)
            return 0;
        int first = -1;
        int last = -1;
        RecipientRow *data = m_rows.data();
        for (int r = 0; r < RowCount(); ++r) {
            if (!data[r].Message.isEmpty())
                continue;
            SetMessageOf(data[r], message);
            if (first < 0)
                first = r;
            last = r;
            ++changed;
        }
        // Signals only the span between the first and the last blank row that changed.
        MessagesChanged(first, last);
        break;
    }
    }
    // The last-applied message changes only when at least one row changed.
    if (changed > 0)
        m_lastApplied = message;
    return changed;
}

// Unlike ApplyMessage, this leaves the last-applied message unchanged and drops the count.
void CRecipientList::SetMessages(const std::vector<int> &rows, const QString &message)
{
    SetMessagesAt(rows, message);
}

// --- exclusion numbers -------------------------------------------------------

void CRecipientList::SetExclusionNumbers(const QStringList &numbers)
{
    // Replaces the whole set. Each number is keyed as given, with no NormalizeNumber, so a lookup
    // matches only the same text up to case folding.
    m_exclusion.clear();
    m_exclusion.reserve(numbers.size());
    for (const QString &number : numbers)
        m_exclusion.insert(Key(number));
}

// Reads the store of list names, then each named list file from the exclusion folder, and appends
// every non-empty line to `numbers`; numbers repeated across lists are kept. It returns false only
// when the store cannot be opened, and it does not change the exclusion set itself.
bool CRecipientList::LoadExclusionNumbers(const settings::CAppPaths &paths, QStringList &numbers, QString &error)
{
    numbers.clear();
    error.clear();
    storage::CStdioFileEx index;
    if (!index.Open(paths.AppExclusionStore(), storage::CStdioFileEx::modeRead)) {
        error = index.ErrorString();
        return false;
    }
    QString name;
    while (index.ReadString(name)) {
        // Blank names in the store are skipped.
        if (name.isEmpty())
            continue;
        storage::CStdioFileEx list;
        // A list whose file is gone contributes nothing.
        if (!list.Open(paths.ExclusionFolder() + QLatin1Char('/') + name + QStringLiteral(".kavri"),
                       storage::CStdioFileEx::modeRead))
            continue;
        QString number;
        while (list.ReadString(number)) {
            if (!number.isEmpty())
                numbers.append(number);
        }
    }
    return true;
}

} // namespace velmo::messages
