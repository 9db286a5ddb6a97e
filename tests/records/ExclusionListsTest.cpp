// Exclusion lists: the name rules in their order, the three kinds of files
// through save, delete and rename, the number import and the exports read
// back by other programs.

#include "app/DataFolder.h"
#include "records/ExclusionExport.h"
#include "records/ExclusionImport.h"
#include "records/ExclusionLists.h"
#include "support/TestSupport.h"
#include "workbook/WorkbookWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::records;
using velmo::test::ReadAll;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

// The rows show which names are refused. COM1–COM9, LPT1–LPT9 and NUL are refused in any case, but
// com0, com10 and comm pass. Path and wildcard characters and control characters are refused.
// Letters in the Latin-1 upper range are refused, while characters above it pass.
TEST(ExclusionNames, RulesInTheirOrder)
{
    // One existing name is Cyrillic, so the case-blind duplicate check must fold non-ASCII letters
    // as well: "коллеги" matches "Коллеги".
    const QStringList existing{"Friends", QString::fromUtf8("Коллеги")};
    struct Case {
        QString name;
        ListNameCheck check;
    } cases[] = {
        {"", ListNameCheck::Empty},
        {"a:b", ListNameCheck::Invalid},
        {"com3", ListNameCheck::Invalid},
        {"COM3", ListNameCheck::Invalid},
        {"Lpt9", ListNameCheck::Invalid},
        {"nul", ListNameCheck::Invalid},
        {"a/b", ListNameCheck::Invalid},
        {"a\\b", ListNameCheck::Invalid},
        {"what?", ListNameCheck::Invalid},
        {"tab\there", ListNameCheck::Invalid},
        {QString::fromUtf8("Café"), ListNameCheck::Invalid},      // é is 233
        {QString::fromUtf8("naïve"), ListNameCheck::Invalid},
        {"ExListIndex", ListNameCheck::Reserved},
        {"friends", ListNameCheck::Exists},                        // ignoring case
        {QString::fromUtf8("коллеги"), ListNameCheck::Exists},
        {"comm", ListNameCheck::Ok},
        {"com10", ListNameCheck::Ok},
        {"com0", ListNameCheck::Ok},
        {"exlistindex", ListNameCheck::Ok},                        // the reserved name is exact
        {QString::fromUtf8("Друзья 朋友"), ListNameCheck::Ok},     // beyond 255
        {QString::fromUtf8("Family 😀"), ListNameCheck::Ok},
        {"Friends2", ListNameCheck::Ok},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(CheckListName(c.name, existing)), int(c.check)) << c.name.toStdString();
    // The user-facing texts are compared word for word, so any rewording has to change these
    // expectations too.
    EXPECT_EQ(ListNameCheckText(ListNameCheck::Invalid), "Please enter a valid name.");
    EXPECT_EQ(ListNameCheckText(ListNameCheck::Reserved), "Please enter the another name.");
    // An empty name is refused as empty even though ":" rules come later.
    EXPECT_EQ(int(CheckListName("", {""})), int(ListNameCheck::Empty));
    // Invalid wins over exists.
    EXPECT_EQ(int(CheckListName("com3", {"com3"})), int(ListNameCheck::Invalid));
}

// The fixture uses the temporary directory as both the application folder and the program folder.
// It prepares a data folder below it before the store is built from those paths.
class ExclusionStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.applicationFolder = m_dir.path();
        m_paths.programFolder = m_dir.path();
        m_paths.dataFolder = m_dir.path() + QStringLiteral("/VELMO_DATA");
        ASSERT_TRUE(app::PrepareDataFolder(m_paths).ok());
        m_store = std::make_unique<CExclusionStore>(m_paths, m_locks);
    }
    // The read helpers record a failure together with the store's error text, but they still
    // return whatever was read, so the test can go on.
    QStringList Available()
    {
        QStringList names;
        QString error;
        EXPECT_TRUE(m_store->ReadAvailable(&names, &error)) << error.toStdString();
        return names;
    }
    QStringList InForce()
    {
        QStringList names;
        QString error;
        EXPECT_TRUE(m_store->ReadInForce(&names, &error)) << error.toStdString();
        return names;
    }
    QStringList Numbers(const QString &name)
    {
        QStringList numbers;
        QString error;
        EXPECT_TRUE(m_store->ReadNumbers(name, &numbers, &error)) << error.toStdString();
        return numbers;
    }
    // Because this is a helper, ASSERT_TRUE only returns from SaveNew; the calling test is marked
    // failed but keeps running.
    void SaveNew(const QString &name, const QStringList &numbers)
    {
        QString error;
        ASSERT_TRUE(m_store->SaveNewList(name, numbers, &error)) << error.toStdString();
    }

    QTemporaryDir m_dir;
    settings::CAppPaths m_paths;
    CStoreLocks m_locks;
    std::unique_ptr<CExclusionStore> m_store;
};

// The list name mixes Cyrillic and an emoji, which checks that the name is carried both into the
// index file and into the list's own file path.
TEST_F(ExclusionStore, NewListsRoundTripWithNonLatinNames)
{
    const QString name = QString::fromUtf8("Коллеги 😀");
    SaveNew(name, {"+441234", "5678"});
    SaveNew("comm", {"1"});
    EXPECT_EQ(Available(), QStringList({name, "comm"}));
    EXPECT_EQ(Numbers(name), QStringList({"+441234", "5678"}));
    // The list file holds one number per line, each followed by CRLF, encoded as UTF-16LE. The
    // index file lists the names in the order they were saved.
    EXPECT_EQ(ReadAll(m_store->ListPath(name)), Utf16Le(QStringLiteral("+441234\r\n5678\r\n")));
    EXPECT_EQ(ReadAll(m_paths.ExclusionIndexStore()), Utf16Le(name + QStringLiteral("\r\ncomm\r\n")));

    QString error;
    // SaveList replaces an existing list's numbers entirely; the old "+441234" and "5678" are
    // gone.
    ASSERT_TRUE(m_store->SaveList(name, {"9"}, &error));
    EXPECT_EQ(Numbers(name), QStringList({"9"}));
}

// A file already sitting under the new list's name is overwritten rather than refused or merged,
// so only "222" is left.
TEST_F(ExclusionStore, ANewListReplacesAStaleFileOfItsName)
{
    ASSERT_TRUE(WriteAll(m_store->ListPath("Old"), Utf16Le(QStringLiteral("111\r\n"))));
    SaveNew("Old", {"222"});
    EXPECT_EQ(Numbers("Old"), QStringList({"222"}));
}

TEST_F(ExclusionStore, ANewNameReachesAnAnsiOrDamagedIndex)
{
    // The index is written as single bytes, with no byte order mark and no final line break. The
    // expectation below shows that byte 0xE9 is read as "é".
    ASSERT_TRUE(WriteAll(m_paths.ExclusionIndexStore(), "Old\r\nCaf\xE9"));
    SaveNew("New", {"1"});
    EXPECT_EQ(Available(), QStringList({"Old", QString::fromUtf8("Café"), "New"}));
    // After a name is added, the index is rewritten as UTF-16LE, starting with the FF FE byte
    // order mark, and the old names are kept.
    EXPECT_TRUE(ReadAll(m_paths.ExclusionIndexStore()).startsWith("\xFF\xFE"));
}

TEST_F(ExclusionStore, DeletingAListInForceRemovesItFromBothFiles)
{
    SaveNew("A", {"1"});
    SaveNew("B", {"2"});
    QString error;
    ASSERT_TRUE(m_store->WriteInForce({"B", "A"}, &error));
    // A and B were both in force. After A is deleted, only B is left in the index and in the
    // in-force file, and A's numbers file is removed.
    ASSERT_TRUE(m_store->DeleteLists({"A"}, {"B"}, {"B"}, &error)) << error.toStdString();
    EXPECT_EQ(Available(), QStringList({"B"}));
    EXPECT_EQ(InForce(), QStringList({"B"}));
    EXPECT_FALSE(QFile::exists(m_store->ListPath("A")));
    // A list whose file is already gone still leaves the index.
    ASSERT_TRUE(QFile::remove(m_store->ListPath("B")));
    // Here the removal of B's file happens before the call; DeleteLists still succeeds and drops
    // the name.
    ASSERT_TRUE(m_store->DeleteLists({"B"}, {}, {}, &error)) << error.toStdString();
    EXPECT_TRUE(Available().isEmpty());
}

TEST_F(ExclusionStore, RenameChangesTheFileAndBothNameFiles)
{
    SaveNew("A", {"1"});
    SaveNew("B", {"2"});
    QString error;
    ASSERT_TRUE(m_store->WriteInForce({"A"}, &error));
    // The renamed list keeps its place: it stays first in the index, stays in the in-force file,
    // keeps its numbers, and its old file is gone.
    ASSERT_TRUE(m_store->RenameList("A", QString::fromUtf8("Ä-less 名前"), &error)) << error.toStdString();
    EXPECT_EQ(Available(), QStringList({QString::fromUtf8("Ä-less 名前"), "B"}));
    EXPECT_EQ(InForce(), QStringList({QString::fromUtf8("Ä-less 名前")}));
    EXPECT_EQ(Numbers(QString::fromUtf8("Ä-less 名前")), QStringList({"1"}));
    EXPECT_FALSE(QFile::exists(m_store->ListPath("A")));
    // Onto another list's file: refused, nothing changes.
    EXPECT_FALSE(m_store->RenameList("B", QString::fromUtf8("Ä-less 名前"), &error));
    EXPECT_EQ(Numbers("B"), QStringList({"2"}));
    EXPECT_EQ(Available(), QStringList({QString::fromUtf8("Ä-less 名前"), "B"}));
}

TEST_F(ExclusionStore, UnreadableNameFileIsAnErrorNotAnEmptyList)
{
    // Removing the in-force name file must make ReadInForce return false with a message, not
    // succeed with no names.
    ASSERT_TRUE(QFile::remove(m_paths.AppExclusionStore()));
    QStringList names;
    QString error;
    EXPECT_FALSE(m_store->ReadInForce(&names, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExclusionImportTest, TextFileNumbersInFileOrderWithRefusalsCounted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("n.txt");
    // Commas and line breaks both separate numbers and surrounding spaces are trimmed, so three
    // numbers come out in file order.
    ASSERT_TRUE(WriteAll(path, "+441111, 442222\r\n443333\r\n"));
    ExclusionImport got = ImportNumbersFromText(path, {});
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.added, QStringList({"+441111", "442222", "443333"}));
    EXPECT_FALSE(got.refused);

    // "44+1" is refused because its plus is not leading, and "abc" is refused as not a number.
    // "(44) 55-66" is stripped to 445566. "442222" is dropped because the existing list already
    // holds it, so only one number is added and refused is set.
    ASSERT_TRUE(WriteAll(path, "44+1,442222,(44) 55-66,abc,442222"));
    got = ImportNumbersFromText(path, {"442222"});
    EXPECT_EQ(got.added, QStringList({"445566"}));
    EXPECT_TRUE(got.refused);

    // A UTF-16 file is refused with the ANSI message, and an empty file gets its own message.
    ASSERT_TRUE(WriteAll(path, Utf16Le(QStringLiteral("1"))));
    got = ImportNumbersFromText(path, {});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "Please select the ANSI encoded text file.");
    ASSERT_TRUE(WriteAll(path, ""));
    got = ImportNumbersFromText(path, {});
    EXPECT_EQ(got.error, "File is empty.");
}

TEST(ExclusionImportTest, WorkbookCellsOfTheChosenColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("n.xlsx");
    const std::vector<QStringList> rows{{"111", "x"}, {"+44 (20) 1", "222"}, {"111", ""}, {"", "333"}};
    size_t next = 0;
    // The callback hands over one row per call and returns false once the rows run out, which ends
    // the table.
    ASSERT_TRUE(workbook::WriteXlsxTable(path, {"Mobile", "Other"}, [&](QStringList &row) {
        if (next >= rows.size())
            return false;
        row = rows[next++];
        return true;
    }).ok);
    // The header cell is a candidate like the others (and fails the number rule).
    const ExclusionImport got = ImportNumbersFromWorkbook(path, 0, {0, 1}, {"333"});
    EXPECT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_EQ(got.added, QStringList({"111", "+44201", "222"}));
    EXPECT_TRUE(got.refused);
    // A missing workbook gives ok false and a message rather than an empty import.
    const ExclusionImport bad = ImportNumbersFromWorkbook(dir.filePath("none.xlsx"), 0, {0}, {});
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.error.isEmpty());
}

class ExclusionExportTest : public ::testing::Test {
protected:
    QStringList Numbers() const { return {"00441234", "98765", "1234567890123456", "+447700900123"}; }
    QTemporaryDir m_dir;
};

TEST_F(ExclusionExportTest, TextReportIsAnsiWithItsLayout)
{
    const QString path = m_dir.filePath("n.txt");
    QString error;
    ASSERT_TRUE(ExportExclusionNumbers(path, StoreExportFormat::Txt, {"1", "+2"}, &error));
    // The report is ANSI bytes compared exactly. A 132-character rule line is followed by a title
    // indented with four tabs and a blank line, then another rule and a blank line, then one
    // number per CRLF line, and a final blank line.
    const QByteArray rule(132, '=');
    EXPECT_EQ(ReadAll(path),
              rule + "\r\n\t\t\t\t[ Velmo - Exclusion Number List ]\r\n\r\n" + rule + "\r\n\r\n1\r\n+2\r\n\r\n");
}

// Python reads the exported workbook with openpyxl for xlsx and xlrd for xls and prints column A
// one cell per line. The output must be the header "Exclusion Number" followed by the numbers
// unchanged.
TEST_F(ExclusionExportTest, WorkbooksReadBackWithOtherReaders)
{
    struct Reader {
        StoreExportFormat format;
        const char *module;
        const char *code;
    } readers[] = {
        {StoreExportFormat::Xlsx, "openpyxl",
         "import openpyxl, sys\n"
         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
         "for r in ws.iter_rows(values_only=True): print(r[0])\n"},
        {StoreExportFormat::Xls, "xlrd",
         "import xlrd, sys\n"
         "ws = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
         "for i in range(ws.nrows): print(ws.cell_value(i, 0))\n"},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.module);
        // A missing module counts as a failure rather than a skip, and continue lets the other
        // reader still run.
        if (!test::PythonHas(QString::fromLatin1(reader.module))) {
            ADD_FAILURE() << reader.module << " is not installed for " << test::kPython;
            continue;
        }
        const QString path = m_dir.filePath("n." + ExtensionOf(reader.format));
        QString error;
        ASSERT_TRUE(ExportExclusionNumbers(path, reader.format, Numbers(), &error));
        const QString out = test::RunPython(QString::fromLatin1(reader.code), {path}, &error);
        ASSERT_FALSE(out.isNull()) << error.toStdString();
        QStringList expected{"Exclusion Number"};
        // Leading zeros, the sign and 16 digits survive; 98765 reads back alike as number or text.
        expected << Numbers();
        // SkipEmptyParts drops the empty piece left after the last line break of the output.
        EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts), expected);
    }
}

} // namespace
