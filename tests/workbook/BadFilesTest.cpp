// Files the readers must refuse, each with a sentence the user can act on,
// and quickly: nothing here may hang or unpack a gigabyte.

#include "workbook/OleFile.h"
#include "workbook/WorkbookTestSupport.h"
#include "workbook/ReadErrors.h"
#include "workbook/WorkbookWriter.h"
#include "workbook/XlsxReader.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>

using namespace velmo::workbook;
using namespace velmo::workbook::test;

namespace {

class BadFilesTest : public CFixtureTest {
protected:
    // Opening fails; the error names the trouble.
    void ExpectRefused(const QString &file, const char *words)
    {
        QString error;
        EXPECT_EQ(CWorkbookReader::Open(file, &error), nullptr) << file.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(words), Qt::CaseInsensitive))
            << file.toStdString() << ": " << error.toStdString();
    }
    // Opening works; reading the first sheet fails with the words.
    void ExpectUnreadable(const QString &file, const char *words)
    {
        QString error;
        auto reader = CWorkbookReader::Open(file, &error);
        ASSERT_NE(reader, nullptr) << file.toStdString() << ": " << error.toStdString();
        EXPECT_FALSE(reader->ReadRows(0, [](int, const QStringList &) { return true; }, &error)) << file.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(words), Qt::CaseInsensitive))
            << file.toStdString() << ": " << error.toStdString();
    }
    QString Scratch(const QString &name) { return m_scratch.filePath(name); }
    // A compound file holding one stream of this name.
    QString OleWith(const char *stream, const QByteArray &bytes)
    {
        const QString path = Scratch(QString::fromLatin1(stream) + QStringLiteral(".xls"));
        QString error;
        EXPECT_TRUE(velmo::workbook::detail::WriteOleFile(path, stream, [&](const auto &write) {
            return write(bytes.constData(), bytes.size());
        }, &error)) << error.toStdString();
        return path;
    }

    QTemporaryDir m_scratch;
};

TEST_F(BadFilesTest, NotWorkbooks)
{
    ExpectRefused(Scratch(QStringLiteral("missing.xlsx")), "cannot be opened");
    velmo::test::WriteAll(Scratch(QStringLiteral("empty.xls")), {});
    ExpectRefused(Scratch(QStringLiteral("empty.xls")), "not an Excel workbook");
    velmo::test::WriteAll(Scratch(QStringLiteral("list.xls")), "Number,Message\r\n447700900123,Hi\r\n");
    ExpectRefused(Scratch(QStringLiteral("list.xls")), "not an Excel workbook");
    ExpectRefused(Fixture(QStringLiteral("random.xlsx")), "not an Excel workbook");
    ExpectRefused(Fixture(QStringLiteral("not_a_workbook.xlsx")), "not an Excel workbook");
    ExpectRefused(OleWith("WordDocument", QByteArray(5000, 'x')), "not an Excel workbook");
}

TEST_F(BadFilesTest, DamagedPackages)
{
    ExpectRefused(Fixture(QStringLiteral("truncated.xlsx")), "damaged");
    ExpectRefused(Fixture(QStringLiteral("broken_workbook.xlsx")), "xl/workbook.xml is not well-formed XML");
    ExpectUnreadable(Fixture(QStringLiteral("broken_sheet.xlsx")), "xl/worksheets/sheet1.xml is not well-formed XML");
    QString error;
    auto broken = CWorkbookReader::Open(Fixture(QStringLiteral("broken_sheet.xlsx")), &error);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->Range(0).IsEmpty()); // an unreadable sheet has no range
    ExpectUnreadable(Fixture(QStringLiteral("bad_index.xlsx")), "missing shared text");
}

TEST_F(BadFilesTest, DamagedXls)
{
    // Cut in half: the compound file or its Workbook stream is incomplete.
    QString error;
    auto reader = CWorkbookReader::Open(Fixture(QStringLiteral("truncated.xls")), &error);
    if (reader) {
        bool anyFailed = false;
        for (int sheet = 0; sheet < reader->SheetNames().size(); ++sheet)
            anyFailed |= !reader->ReadRows(sheet, [](int, const QStringList &) { return true; }, &error);
        EXPECT_TRUE(anyFailed);
    }
    EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();

    ExpectUnreadable(Fixture(QStringLiteral("cut_sheet.xls")), "ends early");
    ExpectRefused(Fixture(QStringLiteral("loop_directory.xls")), "damaged");
    ExpectUnreadable(Fixture(QStringLiteral("bad_index.xls")), "missing shared text");
}

TEST_F(BadFilesTest, PasswordProtected)
{
    ExpectRefused(Fixture(QStringLiteral("filepass.xls")), "password-protected");
    // An .xlsx with a password is a compound file holding the encrypted package.
    ExpectRefused(OleWith("EncryptedPackage", QByteArray(5000, '\x5A')), "password-protected");
}

TEST_F(BadFilesTest, OldFormats)
{
    ExpectRefused(Fixture(QStringLiteral("biff5.xls")), "old Excel format");
    ExpectRefused(OleWith("Book", QByteArray(5000, '\0')), "old Excel format");
    velmo::test::WriteAll(Scratch(QStringLiteral("biff4.xls")), QByteArray("\x09\x04\x06\x00\x00\x00\x10\x00", 8));
    ExpectRefused(Scratch(QStringLiteral("biff4.xls")), "old Excel format");
}

TEST_F(BadFilesTest, ZipBombWhoseHeadersAdmitItIsRefusedBeforeUnpacking)
{
    ExpectUnreadable(Fixture(QStringLiteral("bomb_declared.xlsx")), "1 GiB");
}

TEST_F(BadFilesTest, ZipBombWhoseHeadersLieIsCountedWhileUnpacking)
{
    // The headers claim 1000 bytes; it unpacks to over 1 GiB. With the guard
    // lowered to 1 MiB (the real one takes a second of unpacking) the reader
    // refuses it as soon as the count passes the guard.
    QString error;
    XlsxLimits limits;
    limits.partBytes = 1 << 20;
    auto reader = velmo::workbook::detail::CXlsxReader::Open(Fixture(QStringLiteral("bomb_hidden.xlsx")), &error, limits);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    EXPECT_FALSE(reader->ReadRows(0, [](int, const QStringList &) { return true; }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("1 GiB"))) << error.toStdString();
}

TEST_F(BadFilesTest, SharedTextsAreCountedByWhatTheyCostInMemory)
{
    // 1.5 MB on disk, 1 GiB unpacked (within the part limit) of empty <si/>
    // entries: 200 million of them once took 4.9 GB. With the memory guard
    // lowered to 1 MiB the reader refuses it after some forty thousand.
    QString error;
    XlsxLimits limits;
    limits.keptBytes = 1 << 20;
    limits.inflationRatio = 0; // the inflation guard would stop it first
    EXPECT_EQ(velmo::workbook::detail::CXlsxReader::Open(Fixture(QStringLiteral("bomb_empty_texts.xlsx")), &error,
                                                         limits),
              nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("1 GiB of memory"))) << error.toStdString();
    // Ordinary shared texts stay far below it.
    EXPECT_NE(velmo::workbook::detail::CXlsxReader::Open(Fixture(QStringLiteral("basic.xlsx")), &error, limits),
              nullptr);
}

// A part that unpacks to hundreds of times the packed bytes it took is
// refused once past a few MiB, with the real bounds: the 1.5 MB workbook of
// 200 million empty shared texts (whose header admits its size) before a
// byte is unpacked, the sheet whose header lies after 4 MiB of it.
TEST_F(BadFilesTest, ZipBombsAreRefusedByTheirInflation)
{
    const QString texts = Fixture(QStringLiteral("bomb_empty_texts.xlsx"));
    QString error;
    EXPECT_EQ(CWorkbookReader::Open(texts, &error), nullptr);
    EXPECT_EQ(error, velmo::workbook::detail::InflatedText(texts, QStringLiteral("xl/sharedStrings.xml"),
                                                            kMaxInflationRatio));
    EXPECT_TRUE(error.contains(QStringLiteral("is refused"))) << error.toStdString();

    const QString hidden = Fixture(QStringLiteral("bomb_hidden.xlsx"));
    auto reader = CWorkbookReader::Open(hidden, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    EXPECT_FALSE(reader->ReadRows(0, [](int, const QStringList &) { return true; }, &error));
    EXPECT_EQ(error, velmo::workbook::detail::InflatedText(hidden, QStringLiteral("xl/worksheets/sheet1.xml"),
                                                            kMaxInflationRatio));
}

// A real sheet, rows that differ as a list's rows do, stays far below the
// bound: with the grace shrunk so the guard looks at it, it is read whole.
TEST_F(BadFilesTest, RealSheetsPassTheInflationGuard)
{
    const QString path = Scratch(QStringLiteral("list.xlsx"));
    const int rows = 20000;
    int next = 0;
    const WriteResult written = WriteXlsxTable(path, {QStringLiteral("Number"), QStringLiteral("Message")},
                                               [&](QStringList &row) {
                                                   if (next == rows)
                                                       return false;
                                                   row = {QStringLiteral("4477009%1").arg(next, 5, 10, QLatin1Char('0')),
                                                          QStringLiteral("Hello")};
                                                   ++next;
                                                   return true;
                                               });
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    QString error;
    XlsxLimits limits;
    limits.inflationGrace = 64 * 1024;
    auto reader = velmo::workbook::detail::CXlsxReader::Open(path, &error, limits);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    int read = 0;
    EXPECT_TRUE(reader->ReadRows(0, [&](int, const QStringList &) { return ++read, true; }, &error))
        << error.toStdString();
    EXPECT_EQ(read, rows + 1);
}

// A part whose unpacked bytes do not match the checksum in the directory is
// damaged: the reader checks what it inflates itself.
TEST_F(BadFilesTest, APartWithAWrongChecksumIsDamaged)
{
    QByteArray bytes = velmo::test::ReadAll(Fixture(QStringLiteral("basic.xlsx")));
    const QByteArray name("xl/worksheets/sheet1.xml");
    bool patched = false;
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const int nameLength = quint8(bytes[at + 28]) | quint8(bytes[at + 29]) << 8;
        if (bytes.mid(at + 46, nameLength) == name) {
            bytes[at + 16] = char(bytes[at + 16] ^ 0x5A); // the CRC-32 of the central directory entry
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    const QString path = Scratch(QStringLiteral("bad_crc.xlsx"));
    ASSERT_TRUE(velmo::test::WriteAll(path, bytes));
    ExpectUnreadable(path, "damaged");
}

} // namespace
