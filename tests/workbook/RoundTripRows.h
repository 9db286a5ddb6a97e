#pragma once
// Rows both writers' round-trip tests use: the texts an export must not bend.

#include "workbook/WorkbookReader.h"
#include "workbook/WorkbookWriter.h"
#include "WorkbookTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace velmo::workbook::test {

inline std::vector<QStringList> TrickyRows()
{
    return {
        {"441234567890123", "Hello"},
        {"00441234", "O'Brien"},
        {"1234567890123456", ""},                       // 16 digits, an empty message
        {"98765", QString::fromUtf8("日本語 текст Ελληνικά 🙂")},
        {"+447700900123", QString(kMaxCellText, u'x')},  // the longest text, 8-bit
        {"447700900123", QString(kMaxCellText, u'表')},  // the longest text, 16-bit
        {"", "line1\r\nline2\ttab"},
        {"_x0041_", QStringLiteral("a\x01" "b\0c")},
        {"=1+1", "  lead and trail  "},
        {"98765", "last"},
    };
}

// A source over a vector, for the writers.
inline RowSource SourceOf(const std::vector<QStringList> &rows)
{
    auto next = std::make_shared<size_t>(0);
    return [&rows, next](QStringList &row) {
        if (*next >= rows.size())
            return false;
        row = rows[(*next)++];
        return true;
    };
}

// `count` rows "1".."count" in one column, made as they are asked for.
inline RowSource CountingSource(int count)
{
    auto next = std::make_shared<int>(0);
    return [count, next](QStringList &row) {
        if (*next >= count)
            return false;
        row.append(QString::number(++*next));
        return true;
    };
}

// The file at `path` reads back as one sheet "Sheet1": the header, then `rows`.
inline void ExpectOneSheetReadsBack(const QString &path, const std::vector<QStringList> &rows)
{
    QString error;
    auto reader = CWorkbookReader::Open(path, &error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    EXPECT_EQ(reader->SheetNames(), QStringList{"Sheet1"});
    const SheetContents sheet = ReadSheet(*reader, 0);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    std::vector<QStringList> expected{{"Number", "Message"}};
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(sheet.rows, expected);
}

} // namespace velmo::workbook::test
