/*
 * Makes the workbook fixtures by running make_fixtures.py, keyed by the script's content, in a
 * folder under the system temp directory that test processes share. FixtureFolder runs
 * MakeFixtures at most once per process and keeps both the folder and the failure reason in
 * statics. CFixtureTest::SetUp asks for that folder and skips the test when it is empty; Fixture
 * and OpenFixture then build paths and readers inside it. ReadSheet gathers every row a reader
 * hands its sink, together with the range, row numbers and any error, into one SheetContents.
 */
#include "workbook/WorkbookTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace velmo::workbook::test {
namespace {

QString ScriptPath()
{
    // VELMO_TESTS_DIR is pasted as a string literal in front of the script's relative path.
    return QStringLiteral(VELMO_TESTS_DIR "/workbook/make_fixtures.py");
}

QString MakeFixtures(QString *why)
{
    QFile script(ScriptPath());
    if (!script.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(script.fileName());
        return {};
    }
    // The first twelve hex characters of the script's SHA-1 name the folder, so editing the script
    // leads to a new folder and stale fixtures are never reused.
    const QByteArray hash = QCryptographicHash::hash(script.readAll(), QCryptographicHash::Sha1).toHex().left(12);
    const QString folder = QDir::temp().filePath(QStringLiteral("velmo-workbook-fixtures-") + QString::fromLatin1(hash));
    const QString marker = folder + QStringLiteral("/.complete");
    // The marker is written before the folder is moved into place, so its presence means a
    // finished folder.
    if (QFileInfo::exists(marker))
        return folder;

    for (const char *module : {"openpyxl", "xlwt"}) {
        if (!PythonHas(QString::fromLatin1(module))) {
            *why = QStringLiteral("%1 with the module %2 is needed to make the fixtures").arg(QLatin1String(kPython), QLatin1String(module));
            return {};
        }
    }
    // Made aside and moved into place whole, so parallel test processes
    // never see half a folder.
    QTemporaryDir scratch(QDir::temp().filePath(QStringLiteral("velmo-workbook-fixtures-XXXXXX")));
    if (!scratch.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return {};
    }
    QProcess python;
    python.start(QString::fromLatin1(kPython), {ScriptPath(), scratch.path()});
    // 120000 ms is two minutes. A timeout, a crash or a nonzero exit code all fail, with Python's
    // stderr as the reason.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        *why = QStringLiteral("make_fixtures.py failed: ") + QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Written inside the scratch folder before the rename, so the folder appears already complete.
    QFile done(scratch.path() + QStringLiteral("/.complete"));
    done.open(QIODevice::WriteOnly);
    done.close();
    // The rename fails when another process placed the folder first. The scratch folder then
    // deletes itself, and the marker check below accepts the other process's folder.
    if (QDir().rename(scratch.path(), folder))
        scratch.setAutoRemove(false);
    if (!QFileInfo::exists(marker)) {
        *why = QStringLiteral("cannot place the fixtures in %1").arg(folder);
        return {};
    }
    return folder;
}

} // namespace

QString FixtureFolder(QString *why)
{
    // reason is declared before folder, so it already exists when folder's initialiser writes to
    // it. Later calls return the same folder and reason without running the script again.
    static QString reason;
    static const QString folder = MakeFixtures(&reason);
    *why = reason;
    return folder;
}

SheetContents ReadSheet(CWorkbookReader &reader, int sheet)
{
    SheetContents contents;
    contents.range = reader.Range(sheet);
    // The sink always returns true, so every row of the sheet is collected.
    contents.ok = reader.ReadRows(sheet, [&](int row, const QStringList &cells) {
        contents.rowNumbers.push_back(row);
        contents.rows.push_back(cells);
        return true;
    }, &contents.error);
    return contents;
}

void CFixtureTest::SetUp()
{
    QString why;
    m_folder = FixtureFolder(&why);
    // Skipping in SetUp stops the test body from running against a missing folder.
    if (m_folder.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

QString CFixtureTest::Fixture(const QString &name) const
{
    return m_folder + u'/' + name;
}

std::unique_ptr<CWorkbookReader> CFixtureTest::OpenFixture(const QString &name)
{
    QString error;
    auto reader = CWorkbookReader::Open(Fixture(name), &error);
    // EXPECT rather than ASSERT, so a null reader is returned and the caller's own ASSERT stops
    // the test.
    EXPECT_NE(reader, nullptr) << error.toStdString();
    return reader;
}

} // namespace velmo::workbook::test
