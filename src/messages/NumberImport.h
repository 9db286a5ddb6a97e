#pragma once
// Bringing many numbers into the recipient list at once: reading candidate
// numbers from a text file or pasted text, and inserting the accepted ones as
// a block at the top, in input order.
//
// Reading runs on a worker and only produces candidates; checking and
// inserting run where the list lives (the window thread), batch by batch.

#include "messages/RecipientList.h"

#include <QString>
#include <QStringList>
#include <QSet>
#include <functional>

namespace velmo::messages {

inline const char *const kAnsiFileOnlyText = "Please select the ANSI encoded text file.";
inline const char *const kFileEmptyText = "File is empty.";
inline const char *const kNothingImportedText =
    "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nRecipient number is skipped "
    "because of using 'Skip Duplicate Numbers' or 'Exclusion List' option.";

enum class NumberFileStatus { Read, ByteOrderMark, Empty, CannotOpen, Stopped };

struct NumberFileResult {
    NumberFileStatus status = NumberFileStatus::Read;
    QString error; // the message to show (the system's text when the file cannot be opened)
};

// Reads an ANSI text file byte by byte: blanks dropped, commas, semicolons,
// Tabs, CR and LF separate candidates, empty pieces ignored. Each piece is decided on the
// characters that survive normalisation, as it is read: one that holds a
// character the number rule refuses, or more than 20 surviving characters,
// is dropped whatever its length, so a huge line costs no memory. Hands the
// surviving pieces (normalised) to `sink` in batches of up to `batchSize`;
// the sink returns false to stop. Files that begin with a UTF-16 or UTF-8
// byte-order mark are refused before any candidate is read.
NumberFileResult ReadNumberFile(const QString &path, const std::function<bool(const QStringList &batch)> &sink,
                                int batchSize = 20000);
// The same for an import that tells the user what it refused: beside each
// piece its line in the file (from 1), and a piece the number rule refuses
// comes too, as its first characters (at most 24, then "…"), so that it is
// counted and listed as invalid. Memory stays bounded as above.
NumberFileResult ReadNumberFileLines(
    const QString &path, const std::function<bool(const QStringList &batch, const QList<qint64> &lines)> &sink,
    int batchSize = 20000);

// The candidates of pasted text: each line, pieces separated by Tabs, commas
// or semicolons ("302, 303" is two numbers). With `lines`, the line (from 1)
// of each piece.
QStringList PastedNumberPieces(const QString &text, QList<qint64> *lines = nullptr);

// Checks candidates against the list and inserts the accepted ones as a block
// that grows downwards from `position`.
// What one import did: rows added, and candidates refused by each test.
// A refusal's reason is the list's own: never None here.
using RefusalReason = NumberRefusal;
// "invalid", "duplicate", "excluded"
QString RefusalReasonText(RefusalReason reason);

// One refused candidate: where it stood, its text as read, and why.
struct RefusedLine {
    qint64 line = 0;
    QString text;
    RefusalReason reason = RefusalReason::Invalid;
};

// How many refusals an import keeps for the "Show" list; the counts go on.
constexpr int kRefusedLinesKept = 10000;

struct ImportCounts {
    int added = 0;
    int invalid = 0;
    int duplicate = 0;
    int excluded = 0;
    int Refused() const { return invalid + duplicate + excluded; }
    QList<RefusedLine> refused; // the first kRefusedLinesKept refusals, in input order
    // `line` of a refusal is the line of the pasted text or of the text file;
    // otherwise (a workbook) it is the number's place among the numbers read.
    bool byLine = false;
};

// The heading of the place column: "Line" or "No.".
QString RefusedPlaceHeading(const ImportCounts &counts);
// "2 lines were refused." (and how many are listed when not all are).
QString RefusedHeadingText(const ImportCounts &counts);
// The refused lines as text, one tab-separated line each under a heading
// line, for export.
QString RefusedLinesText(const ImportCounts &counts);

// The main window's status line after an import, e.g. "Import: 3 rows added,
// 2 refused (2 invalid)."; the reasons with a count of 0 are left out.
QString ImportStatusText(const ImportCounts &counts);
// The message after an import that added nothing: the alarm about an
// unreadable file (kNothingImportedText) only when something could not be
// read (an invalid number, or no number at all); when every number was a
// duplicate or excluded, a plain sentence that says so, e.g. "No number was
// added: all 10 were already in the list (10 duplicate).".
QString NothingAddedText(const ImportCounts &counts);

class CNumberInserter {
public:
    CNumberInserter(CRecipientList &list, QString message, int position = 0);
    // The composer text while the rows come in (the message unless set): rows
    // added while the list has no last-applied message make it that.
    void SetComposer(QString composer) { m_composer = std::move(composer); }
    // The rows come instead of the list's: the list is emptied only when the
    // first candidates arrive, so a file refused before any candidate leaves
    // it whole, and Finish() gives it back when nothing was added.
    void ReplaceList() { m_replace = true; }
    // The line of each candidate in the order they come, for the refused list.
    void SetLineNumbers(QList<qint64> lines)
    {
        m_lines = std::move(lines);
        m_counts.byLine = true;
    }
    // Numbers that take the inserter's message. Returns how many were added.
    int Add(const QStringList &candidates);
    // The same, with the line in its file of each candidate.
    int Add(const QStringList &candidates, const QList<qint64> &lines);
    // Numbers that bring their own messages.
    int AddRows(const QList<RecipientRow> &candidates);
    // Ends the import: a replaced list whose import added nothing comes back.
    void Finish();
    int Added() const { return m_counts.added; }
    const ImportCounts &Counts() const { return m_counts; }

private:
    template <typename Candidates, typename NumberOf, typename MessageOf>
    int AddChecked(const Candidates &candidates, NumberOf numberOf, MessageOf messageOf,
                   const QList<qint64> *lines = nullptr);

    CRecipientList &m_list;
    QString m_message;
    QString m_composer;
    int m_position;
    ImportCounts m_counts;
    QList<qint64> m_lines;
    qint64 m_seen = 0; // candidates so far
    bool m_replace = false;
    bool m_replaced = false;
    QList<RecipientRow> m_replacedRows;
    QString m_replacedLastApplied;
};

} // namespace velmo::messages
