// Numbers from text files and pasted text.

#include "messages/NumberImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace velmo;
using namespace velmo::messages;

namespace {

// Everything a file read produced: the result, all candidates in order, and how many sink calls
// there were.
struct FileRead {
    NumberFileResult result;
    QStringList candidates;
    int batches = 0;
};

// The bytes are written to a temporary file that is removed on return. The sink collects every
// batch and returns true to go on; 20000 is the default batch size.
FileRead Read(const QByteArray &bytes, int batchSize = 20000)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    EXPECT_TRUE(test::WriteAll(path, bytes));
    FileRead read;
    read.result = ReadNumberFile(path, [&read](const QStringList &batch) {
        read.candidates << batch;
        ++read.batches;
        return true;
    }, batchSize);
    return read;
}

TEST(NumberFileTest, SeparatorsAndBlanks)
{
    const struct {
        QByteArray bytes;
        QStringList candidates;
    } cases[] = {
        {"111,222\r\n333", {"111", "222", "333"}},
        {"98 765", {"98765"}},
        {"98,,765", {"98", "765"}},
        {"\r\n\r\n  \n,", {}},
        {"\n+44 (20) 7946-0018\r", {"+442079460018"}}, // handed on normalised
        {"12\x80\xE9", {}},                              // other bytes are characters the rule refuses
        {"12a,--,()", {}},
    };
    for (const auto &c : cases) {
        const FileRead read = Read(c.bytes);
        EXPECT_EQ(read.result.status, NumberFileStatus::Read);
        EXPECT_EQ(read.candidates, c.candidates) << c.bytes.toStdString();
    }
}

// For the refused-lines list: each piece with its line in the file, and the
// pieces the rule refuses too, shortened, never able to pass as a number.
TEST(NumberFileTest, LinesAndRefusedPieces)
{
    // ReadNumberFileLines hands on every piece, refused ones too, each with its 1-based line, in
    // batches of 2.
    const struct {
        QByteArray bytes;
        QStringList pieces;
        QList<qint64> lines;
    } cases[] = {
        {"111,222\r\n\r\n333", {"111", "222", "333"}, {1, 1, 3}},
        {"\n\n12a; 44 \n", {"12a", "44"}, {3, 3}},
        {"name\tnumber\n+44 (20) 7946-0018\r\n", {"name", "number", "+442079460018"}, {1, 1, 2}},
        // More than 20 digits, and a piece longer than what is kept of it.
        {"1\n123456789012345678901\n", {"1", "123456789012345678901"}, {1, 2}},
        {QByteArray(30, ' ') + "x\n5", {QString(QChar(0x2026)), "5"}, {1, 2}},
        {"abcdefghijklmnopqrstuvwxyz", {QStringLiteral("abcdefghijklmnopqrstuvwx") + QChar(0x2026)}, {1}},
        {"12\xE9\n", {QStringLiteral("12\u00E9")}, {1}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("numbers.txt"));
        ASSERT_TRUE(test::WriteAll(path, c.bytes));
        QStringList pieces;
        QList<qint64> lines;
        const NumberFileResult result = ReadNumberFileLines(path, [&](const QStringList &batch, const QList<qint64> &at) {
            pieces << batch;
            lines << at;
            return true;
        }, 2);
        EXPECT_EQ(result.status, NumberFileStatus::Read);
        EXPECT_EQ(pieces, c.pieces) << c.bytes.toStdString();
        EXPECT_EQ(lines, c.lines) << c.bytes.toStdString();
    }
}

TEST(NumberFileTest, RefusesMarksAndEmptyFiles)
{
    // UTF-16 marks of either byte order and the UTF-8 mark are all refused with the same status.
    EXPECT_EQ(Read("\xFF\xFE" "1").result.status, NumberFileStatus::ByteOrderMark);
    EXPECT_EQ(Read("\xFE\xFF\0" "1").result.status, NumberFileStatus::ByteOrderMark);
    const FileRead utf8 = Read("\xEF\xBB\xBF" "123");
    EXPECT_EQ(utf8.result.status, NumberFileStatus::ByteOrderMark);
    EXPECT_EQ(utf8.result.error, QStringLiteral("Please select the ANSI encoded text file."));
    EXPECT_TRUE(utf8.candidates.isEmpty());
    const FileRead empty = Read("");
    EXPECT_EQ(empty.result.status, NumberFileStatus::Empty);
    EXPECT_EQ(empty.result.error, QStringLiteral("File is empty."));
    // UTF-8 without a mark is read byte by byte.
    EXPECT_EQ(Read("123\n456").candidates, (QStringList{"123", "456"}));
    // A missing file.
    const NumberFileResult missing = ReadNumberFile(QStringLiteral("/nonexistent/x.txt"), [](const QStringList &) { return true; });
    EXPECT_EQ(missing.status, NumberFileStatus::CannotOpen);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(NumberFileTest, HugeLinesAndBinaryBytesStaySmall)
{
    QByteArray huge(3 * 1024 * 1024, '7');
    huge += "\n123";
    // The 3 MiB line is refused, and the reader still goes on to the next line.
    EXPECT_EQ(Read(huge).candidates, QStringList{"123"}); // 3 MiB of digits is no number

    QByteArray binary;
    // char(i * 37) steps through all 256 byte values, NUL included, because 37 is odd. The read
    // still ends with status Read.
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 37));
    EXPECT_EQ(Read(binary).result.status, NumberFileStatus::Read);
}

TEST(NumberFileTest, LongPiecesAreDecidedOnWhatSurvivesNormalisation)
{
    const struct {
        QByteArray bytes;
        QStringList candidates;
    } cases[] = {
        {QByteArray(4100, '-') + "12345", {"12345"}},
        {QByteArray(100000, '(') + "447700900123" + QByteArray(100000, ')'), {"447700900123"}},
        {QByteArray(4094, '(') + "123abc", {}},
        {QByteArray(5000, '(') + "12\xFF", {}},
        {"12345678901234567890", {"12345678901234567890"}},      // 20 survive
        {"1234567890-1234567890-1", {}},                          // 21 survive
        {"+1234567890123456789", {"+1234567890123456789"}},
    };
    for (const auto &c : cases) {
        // A trailing "\n999" shows that the reader goes on after each case.
        const FileRead read = Read(c.bytes + "\n999");
        EXPECT_EQ(read.candidates, c.candidates + QStringList{"999"}) << c.bytes.right(40).toStdString();
    }
}

TEST(NumberFileTest, BatchesAndStopping)
{
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += QByteArray::number(1000 + i) + "\n";
    // 10 numbers in batches of 3 make 3 + 3 + 3 + 1, so 4 batches.
    EXPECT_EQ(Read(bytes, 3).batches, 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("n.txt"));
    test::WriteAll(path, bytes);
    int seen = 0;
    const NumberFileResult result = ReadNumberFile(path, [&seen](const QStringList &batch) {
        seen += int(batch.size());
        // A sink that returns false stops the read after the first batch.
        return false;
    }, 3);
    EXPECT_EQ(result.status, NumberFileStatus::Stopped);
    EXPECT_EQ(seen, 3);
}

TEST(PastedNumbersTest, LinesAndTabs)
{
    // Line breaks and tabs separate pieces, and CR LF counts as one break.
    EXPECT_EQ(PastedNumberPieces(QStringLiteral("111\t222\n333")), (QStringList{"111", "222", "333"}));
    // Empty pieces are kept here, so a trailing tab gives "".
    EXPECT_EQ(PastedNumberPieces(QStringLiteral("111\r\n\t222\t")), (QStringList{"111", "", "222", ""}));
    // Empty input still gives one empty piece.
    EXPECT_EQ(PastedNumberPieces(QString()), QStringList{QString()});
    // Several numbers on a line, however separated.
    EXPECT_EQ(PastedNumberPieces(QStringLiteral("302, 303;304\t305")), (QStringList{"302", " 303", "304", "305"}));
}

TEST(NumberInserterTest, BlockAtTheTopInInputOrderWithDuplicatesSkipped)
{
    settings::CMainOptions options;
    CRecipientList list(options);
    for (const char *n : {"1", "2", "3", "4", "5"})
        list.AddRow(QString::fromLatin1(n), QStringLiteral("old"));
    // SkipDuplicates is set after the list was made and still takes effect in the inserter below.
    options.SkipDuplicates = true;
    CNumberInserter inserter(list, QStringLiteral("composer"));
    // Add returns the number of rows added from that batch.
    EXPECT_EQ(inserter.Add({"111", "bad.number", "222", "111", "3"}), 2); // "111" twice in one batch, "3" in the list
    EXPECT_EQ(inserter.Add({"333", "222"}), 1);
    EXPECT_EQ(inserter.Added(), 3);
    // The new block of three sits at rows 0 to 2, above the five old rows, which keep the order
    // AddRow left them in (row 3 is "5").
    ASSERT_EQ(list.RowCount(), 8);
    EXPECT_EQ(list.GetRow(0).Number, QStringLiteral("111"));
    EXPECT_EQ(list.GetRow(1).Number, QStringLiteral("222"));
    EXPECT_EQ(list.GetRow(2).Number, QStringLiteral("333"));
    EXPECT_EQ(list.GetRow(2).Message, QStringLiteral("composer"));
    EXPECT_EQ(list.GetRow(3).Number, QStringLiteral("5"));
}

// ReplaceList empties the list only when the first valid candidate arrives, so a failed or
// fruitless import keeps the old rows and last message.
TEST(NumberInserterTest, ReplacingEmptiesTheListOnlyWhenCandidatesArrive)
{
    settings::CMainOptions options;
    options.SkipDuplicates = true;
    CRecipientList list(options);
    list.AppendRows({{"1", "old"}, {"2", "old"}, {"3", "old"}});
    list.SetLastAppliedMessage(QStringLiteral("old"));
    const auto numbers = [&list] {
        QStringList all;
        for (int i = 0; i < list.RowCount(); ++i)
            all << list.GetRow(i).Number + u'|' + list.GetRow(i).Message;
        return all;
    };
    const QStringList old{"1|old", "2|old", "3|old"};

    CNumberInserter refusedFile(list, QStringLiteral("new"));
    refusedFile.ReplaceList();
    refusedFile.Finish(); // no candidate ever came
    EXPECT_EQ(numbers(), old);

    CNumberInserter nothingValid(list, QStringLiteral("new"));
    nothingValid.ReplaceList();
    EXPECT_EQ(nothingValid.Add({"abc", "12a"}), 0);
    nothingValid.Finish();
    EXPECT_EQ(numbers(), old);
    EXPECT_EQ(list.LastAppliedMessage(), QStringLiteral("old"));

    CNumberInserter replacing(list, QStringLiteral("new"));
    replacing.ReplaceList();
    // The list was emptied first, so the old "2" is no duplicate; the second "2" of the batch is.
    EXPECT_EQ(replacing.Add({"2", "9", "2"}), 2); // "2" of the old list is no duplicate any more
    replacing.Finish();
    EXPECT_EQ(numbers(), (QStringList{"2|new", "9|new"}));
    EXPECT_EQ(list.LastAppliedMessage(), QStringLiteral("new")); // the list was emptied, then filled
}

// The composer text becomes the last applied message only while none is set, whatever messages the
// rows carry.
TEST(NumberInserterTest, RowsSetTheLastAppliedMessageWhenThereIsNone)
{
    settings::CMainOptions options;
    CRecipientList list(options);
    CNumberInserter withOwnMessages(list, QString());
    withOwnMessages.SetComposer(QStringLiteral("composer"));
    EXPECT_EQ(withOwnMessages.AddRows({{"111", "own"}}), 1);
    EXPECT_EQ(list.LastAppliedMessage(), QStringLiteral("composer"));
    CNumberInserter later(list, QStringLiteral("later"));
    later.Add({"222"});
    EXPECT_EQ(list.LastAppliedMessage(), QStringLiteral("composer"));
    // After ClearAll, an inserter with an empty composer leaves the last applied message empty.
    list.ClearAll();
    CNumberInserter emptyComposer(list, QString());
    emptyComposer.Add({"333"});
    EXPECT_TRUE(list.LastAppliedMessage().isEmpty());
}

} // namespace
