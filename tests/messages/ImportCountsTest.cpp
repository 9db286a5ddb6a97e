// What an import tells the user: rows added and candidates refused, by reason.

#include "settings/MainOptions.h"
#include "messages/NumberImport.h"
#include "messages/RecipientList.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::messages;

TEST(ImportCounts, EachRefusalCountsUnderItsReason)
{
    settings::CMainOptions options;
    options.SkipDuplicates = true;
    options.UseExclusion = true;
    CRecipientList list(options);
    list.AppendRows({{QStringLiteral("111"), QString()}});
    list.SetExclusionNumbers({QStringLiteral("999")});

    CNumberInserter inserter(list, QStringLiteral("hi"));
    // A blank piece is no number at all: neither added nor refused.
    inserter.Add({"222", "111", "abc", "999", "", "333", "333", "4+4"});
    const ImportCounts counts = inserter.Counts();
    EXPECT_EQ(counts.added, 2);
    EXPECT_EQ(counts.duplicate, 2); // the old row, and the second 333 of the same import
    EXPECT_EQ(counts.excluded, 1);
    EXPECT_EQ(counts.invalid, 2);
    EXPECT_EQ(counts.Refused(), 5);
}

// A text file's refusals carry their line in the file; the alarm about an
// unreadable file comes only when something was unreadable.
TEST(ImportCounts, FileLinesAndWhatNothingAddedSays)
{
    settings::CMainOptions options;
    options.SkipDuplicates = true;
    CRecipientList list(options);
    list.AppendRows({{QStringLiteral("111"), QString()}, {QStringLiteral("222"), QString()}});

    CNumberInserter duplicates(list, QString());
    duplicates.Add({"111", "222"}, {4, 9});
    ASSERT_EQ(duplicates.Counts().refused.size(), 2);
    EXPECT_EQ(duplicates.Counts().refused[1].line, 9);
    EXPECT_EQ(duplicates.Counts().refused[1].reason, RefusalReason::Duplicate);
    EXPECT_EQ(RefusedPlaceHeading(duplicates.Counts()), QStringLiteral("Line"));
    EXPECT_EQ(NothingAddedText(duplicates.Counts()),
              QStringLiteral("No number was added: all 2 were already in the list (2 duplicate)."));

    CNumberInserter unreadable(list, QString());
    unreadable.Add({"111", "12a"}, {1, 2});
    EXPECT_EQ(unreadable.Counts().refused[1].reason, RefusalReason::Invalid);
    EXPECT_EQ(NothingAddedText(unreadable.Counts()), QString::fromLatin1(kNothingImportedText));
}

TEST(ImportCounts, StatusText)
{
    struct Case {
        ImportCounts counts;
        const char *text;
    };
    const Case cases[] = {
        {{3, 2, 0, 0}, "Import: 3 rows added, 2 refused (2 invalid)."},
        {{1, 0, 0, 0}, "Import: 1 row added."},
        {{0, 0, 0, 0}, "Import: 0 rows added."},
        {{0, 1, 2, 3}, "Import: 0 rows added, 6 refused (1 invalid, 2 duplicate, 3 excluded)."},
        {{5, 0, 0, 1}, "Import: 5 rows added, 1 refused (1 excluded)."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportStatusText(c.counts), QString::fromLatin1(c.text));
}
