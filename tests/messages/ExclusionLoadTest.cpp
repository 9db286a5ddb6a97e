/*
 * Tests how exclusion numbers are loaded. An index store lists the names of the lists in force;
 * each name maps to "<name>.kavri" in the exclusion folder. LoadExclusionNumbers follows the index
 * in order, skips blank lines and names with no file, joins the numbers in that order and replaces
 * the caller's list, which is emptied on failure. The load is checked with UTF-16LE and Latin-1
 * files, with a missing index, and against CRecipientList so that a loaded number blocks a new
 * row.
 */
#include "messages/RecipientList.h"

#include "app/DataFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::messages;
using velmo::test::Utf16Le;
using velmo::test::WriteAll;

namespace {

class ExclusionStores : public ::testing::Test {
protected:
    // The temporary folder stands as the application folder, with the data folder and exclusion
    // folder under it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_paths.applicationFolder = m_dir.path();
        m_paths.dataFolder = m_dir.filePath(QStringLiteral("VELMO_DATA"));
        ASSERT_TRUE(QDir().mkpath(m_paths.ExclusionFolder()));
    }

    // Lines as the stores hold them: each followed by CR LF.
    void Store(const QString &path, const QStringList &lines, bool unicode) const
    {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        // unicode chooses UTF-16LE bytes from Utf16Le, otherwise Latin-1.
        ASSERT_TRUE(WriteAll(path, unicode ? Utf16Le(text) : text.toLatin1()));
    }

    QString ListFile(const QString &name) const { return m_paths.ExclusionFolder() + '/' + name + ".kavri"; }

    QTemporaryDir m_dir;
    settings::CAppPaths m_paths;
};

// true runs the load on Unicode files, false on ANSI ones.
class ExclusionLoad : public ExclusionStores, public ::testing::WithParamInterface<bool> {};

TEST_P(ExclusionLoad, ListsInForceInFileOrder)
{
    const bool unicode = GetParam();
    // "Gone" has no list file, and the blank line names nothing; both are passed over.
    Store(m_paths.AppExclusionStore(), {"Staff", "", "Gone", "Friends"}, unicode);
    Store(ListFile("Friends"), {"111", "+222"}, unicode);
    Store(ListFile("Staff"), {"333", "", "444"}, unicode);
    Store(ListFile("Unused"), {"999"}, unicode); // available but not in force

    QStringList numbers{"stale"};
    QString error;
    ASSERT_TRUE(CRecipientList::LoadExclusionNumbers(m_paths, numbers, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    // Staff's numbers come first because Staff comes first in the index, and "stale" is gone
    // because the list was replaced.
    EXPECT_EQ(numbers, (QStringList{"333", "444", "111", "+222"}));
}

INSTANTIATE_TEST_SUITE_P(Encodings, ExclusionLoad, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Unicode" : "Ansi"; });

TEST_F(ExclusionStores, MissingIndexGivesTheSystemText)
{
    QStringList numbers{"stale"};
    QString error;
    EXPECT_FALSE(CRecipientList::LoadExclusionNumbers(m_paths, numbers, error));
    EXPECT_TRUE(numbers.isEmpty());
    // No index was written, so the system's open error comes through and the list is left empty.
    EXPECT_TRUE(error.contains(QStringLiteral("No such file"))) << error.toStdString();
}

TEST_F(ExclusionStores, LoadedNumbersRefuseNewRows)
{
    Store(m_paths.AppExclusionStore(), {"Staff"}, true);
    Store(ListFile("Staff"), {"+442079460018"}, true);
    QStringList numbers;
    QString error;
    ASSERT_TRUE(CRecipientList::LoadExclusionNumbers(m_paths, numbers, error));

    settings::CMainOptions options;
    options.UseExclusion = true;
    CRecipientList list(options);
    list.SetExclusionNumbers(numbers);
    // The spaced, bracketed number is refused because it matches the stored +442079460018.
    EXPECT_EQ(list.CheckNewNumber(QStringLiteral("+44 (20) 7946-0018")).Error(), QString::fromLatin1(kExcludedNumberText));
}

} // namespace
