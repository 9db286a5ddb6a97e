#pragma once
// Helpers of the workbook tests: the generated fixture files, Python checks
// through other readers, and whole sheets read into memory.

#include "support/TestSupport.h"
#include "workbook/WorkbookReader.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace velmo::workbook::test {

using velmo::test::kPython;
using velmo::test::PythonHas;
using velmo::test::RunPython;

// The folder make_fixtures.py filled, made once per version of the script
// and shared by every test process; empty (with *why) when it cannot be made.
QString FixtureFolder(QString *why);


struct SheetContents {
    UsedRange range;
    std::vector<int> rowNumbers;
    std::vector<QStringList> rows;
    QString error;
    bool ok = false;
};
SheetContents ReadSheet(CWorkbookReader &reader, int sheet);

// Tests that open fixture files: skipped, with the reason, when the files
// cannot be made here.
class CFixtureTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString Fixture(const QString &name) const;
    std::unique_ptr<CWorkbookReader> OpenFixture(const QString &name);

    QString m_folder;
};

} // namespace velmo::workbook::test
