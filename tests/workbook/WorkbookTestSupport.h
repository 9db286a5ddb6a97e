#pragma once
// Helpers of the workbook tests: the generated fixture files, Python checks
// through other readers, and whole sheets read into memory.

#include "workbook/WorkbookReader.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace velmo::workbook::test {

constexpr const char *kPython = "/usr/bin/python3";

// The folder make_fixtures.py filled, made once per version of the script
// and shared by every test process; empty (with *why) when it cannot be made.
QString FixtureFolder(QString *why);

// True when `module` imports in the system Python.
bool PythonHas(const QString &module);
// Runs a Python snippet with arguments; its standard output, or a null
// string with *error set when it failed.
QString RunPython(const QString &code, const QStringList &arguments, QString *error);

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
