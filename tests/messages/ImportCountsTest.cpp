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
