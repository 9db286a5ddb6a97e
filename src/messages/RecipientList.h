#pragma once
// The recipient-message list: the work list of the whole program, an ordered
// table of (number, message) rows addressed by position, with the one number
// rule and the duplicate and exclusion tests.
//
// The model is the store; views show it. It lives on the window thread: other
// threads hand rows to the window, which inserts them here. Duplicate and
// exclusion tests are hash look-ups kept in step with the rows, so checking N
// new numbers costs O(N).

#include "settings/MainOptions.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace velmo::settings {
struct CAppPaths;
}

namespace velmo::messages {

struct RecipientRow {
    QString Number;
    QString Message;
};

} // namespace velmo::messages

// Two QStrings move as bytes, so inserting and removing in the middle of a
// large list is one memmove.
Q_DECLARE_TYPEINFO(velmo::messages::RecipientRow, Q_RELOCATABLE_TYPE);

namespace velmo::messages {

// The texts of the list's refusals.
inline const char *const kInvalidNumberText = "Please enter a valid phone number.";
inline const char *const kDuplicateNumberText = "Entered number already exists.";
inline const char *const kExcludedNumberText = "Entered number is in exclusion list.";
inline const char *const kListEmptyText = "Phone numbers-Messages list is empty.";
inline const char *const kSelectRecordText =
    "Please select at least one record from the phone numbers-messages list to continue.";
inline const char *const kEnterMessageText = "Please enter some text message.";
inline const char *const kNoBlankMessageText = "There is no blank message in the phone numbers-messages list.";

// The longest valid number.
constexpr int kMaxNumberLength = 20;

// Removes every "-", blank, "(" and ")"; nothing else.
QString NormalizeNumber(const QString &text);
// The number rule, on a normalised number: not empty, "+" only first, at most
// 20 characters, only digits, "+" and "-" (and "," when `allowComma`).
bool IsValidNumber(const QString &number, bool allowComma = false);

// A look-up key: the number with its letters case-folded, and its hash kept
// beside it, so probing a table of a million numbers compares hashes rather
// than fetching and comparing texts.
struct NumberKey {
    QString Text;
    size_t Hash = 0;
    bool operator==(const NumberKey &other) const { return Hash == other.Hash && Text == other.Text; }
};
inline size_t qHash(const NumberKey &key, size_t seed = 0) noexcept
{
    return key.Hash ^ seed;
}

// Why a number was not taken: not a valid number, already in the list (with
// "Skip Duplicate Numbers"), or on an exclusion list in force.
enum class NumberRefusal { None, Invalid, Duplicate, Excluded };
// The list's message for a refusal (kInvalidNumberText, ...); empty for None.
QString NumberRefusalText(NumberRefusal refusal);

// The outcome of a number check: the normalised number, or why it was refused.
struct NumberCheck {
    QString number;
    NumberRefusal refusal = NumberRefusal::None;
    bool ok() const { return refusal == NumberRefusal::None; }
    QString Error() const { return NumberRefusalText(refusal); }
};

enum class ApplyScope { All, Selected, Blank };

class CRecipientList : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kNumberColumn = 0;
    static constexpr int kMessageColumn = 1;

    explicit CRecipientList(const settings::CMainOptions &options, QObject *parent = nullptr);

    // --- model -------------------------------------------------------------
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const settings::CMainOptions &Options() const { return m_options; }

    // --- reading -----------------------------------------------------------
    int RowCount() const { return int(m_rows.size()); }
    const RecipientRow &GetRow(int index) const { return m_rows.at(index); }
    bool ContainsNumber(const QString &number) const; // whole text, letters without regard to case
    bool IsExcluded(const QString &number) const;
    bool HasBlankRows() const { return m_blankRows > 0; }
    bool AllRowsBlank() const { return m_blankRows == RowCount(); }
    // A copy of every row that another thread may read while the list changes
    // (the rows are shared until one side writes).
    QList<RecipientRow> Snapshot() const { return m_rows; }

    // --- checks ------------------------------------------------------------
    // For a number that is to become a new row: normalise, validate, then the
    // duplicate test (when "Skip Duplicate Numbers" is on) before the
    // exclusion test (when "Use Exclusion Rules" is on).
    NumberCheck CheckNewNumber(const QString &text) const;
    // For a block of new rows, as CheckNewNumber, each number also tested
    // against the ones accepted before it: an accepted number is counted in
    // the duplicate table at once (one look-up per number), and its row must
    // then go in through InsertAcceptedRows. `expected` sizes the table.
    NumberCheck AcceptNewNumber(const QString &text);
    void ExpectNewNumbers(qsizetype expected);
    // For the number of an edited row: an unchanged number passes; a
    // duplicate is a number found on another row.
    NumberCheck CheckEditedNumber(int index, const QString &text) const;

    // --- changes -----------------------------------------------------------
    // A row typed by hand goes to the top.
    void AddRow(const QString &number, const QString &message);
    // A block of rows at `position` (0 = top), in the given order, for importers.
    void InsertRows(int position, const QList<RecipientRow> &rows);
    void AppendRows(const QList<RecipientRow> &rows) { InsertRows(RowCount(), rows); }
    // The rows whose numbers AcceptNewNumber took, as InsertRows.
    void InsertAcceptedRows(int position, const QList<RecipientRow> &rows);
    void EditRow(int index, const QString &number, const QString &message);
    // Removes the rows at these positions (any order, duplicates ignored).
    void DeleteRows(std::vector<int> rows);
    void ClearAll();
    // Sets the message of the rows of `scope`; `selected` is used by Selected.
    // Returns how many rows changed.
    int ApplyMessage(const QString &message, ApplyScope scope, const std::vector<int> &selected = {});
    // Sets the message of the given rows.
    void SetMessages(const std::vector<int> &rows, const QString &message);

    // The composer text last copied into the list; cleared when the list empties.
    const QString &LastAppliedMessage() const { return m_lastApplied; }
    void SetLastAppliedMessage(const QString &message) { m_lastApplied = message; }
    // Rows came in (typed, pasted, imported) while the composer held this
    // text: it becomes the last-applied message when there is none.
    void RowsAddedWith(const QString &composer)
    {
        if (m_lastApplied.isEmpty() && !composer.isEmpty() && !m_rows.isEmpty())
            m_lastApplied = composer;
    }

    // --- exclusion numbers in force (the hidden "Exclusion Number" list) -------
    void SetExclusionNumbers(const QStringList &numbers);
    int ExclusionCount() const { return int(m_exclusion.size()); }
    // Reads every list named in the exclusion index store, in file order.
    // False + the system's text for the error when the index cannot be opened.
    static bool LoadExclusionNumbers(const settings::CAppPaths &paths, QStringList &numbers, QString &error);

    // Set while a list operation runs; commands that change the list check it first.
    std::atomic<bool> ListBusy{false};

Q_SIGNALS:
    // After every change of the row count.
    void RowCountChanged(int count);

private:
    static NumberKey Key(const QString &number);
    void Count(const RecipientRow &row, int delta);
    void AfterCountChange();
    void InsertBlock(int position, const QList<RecipientRow> &rows, bool counted);
    void SetMessageOf(RecipientRow &row, const QString &message);
    int SetMessagesAt(std::vector<int> rows, const QString &message);
    void MessagesChanged(int first, int last);

    const settings::CMainOptions &m_options;
    QList<RecipientRow> m_rows;
    QHash<NumberKey, int> m_numbers; // key -> rows holding it
    QSet<NumberKey> m_exclusion;     // keys
    int m_blankRows = 0;
    QString m_lastApplied;
};

} // namespace velmo::messages
