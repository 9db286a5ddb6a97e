#pragma once
// "Load Contacts From File": phone numbers from an ANSI text file, or from
// chosen columns of a sheet of an .xls/.xlsx workbook, inserted as a block at
// the top of the list, each row with the composer text as its message.
//
// The file is read on a worker; its rows reach the list on the window thread
// batch by batch, so the counter grows while it reads. The window stays
// disabled from the file dialog to the end and is enabled on every way out.

#include "ui/ListContext.h"

#include <QString>

namespace velmo::ui {

inline const char *const kInsertEnteredNumberText = "Please insert entered number to the list.";
inline const char *const kReplaceOrAppendText =
    "The phone numbers-messages list already contains some data.\n\nPress \u2018Yes\u2019 to continue with clearing "
    "the existing fields and replace with new data or press \u2018No\u2019 to append the new data in the existing "
    "list.\n\nDo you want to clear the existing data in the list?";
inline const char *const kImportingContactsText = "Importing contacts from file, Please wait ...";
inline const char *const kFileNotFoundText = "File does not exist on selected location.";
inline const char *const kInvalidFileText = "Please select a valid file.";
// Qt's form of the filter "Text & Excel Files(*.txt;*.xls;*.xlsx)".
inline const char *const kContactsFileFilter = "Text & Excel Files(*.txt *.xls *.xlsx)";

class CContactsFileImport {
public:
    explicit CContactsFileImport(const CListContext &ctx);

    // Runs the command to its end; the window thread keeps handling events
    // while the file is read. Returns the rows added.
    int Run();

    // Where the file dialog starts: the desktop folder, else the home folder.
    static QString StartFolder();

private:
    CListContext m_ctx;
};

// The main window's "Load Contacts From File".
void LoadContactsFromFile(const CListContext &ctx);

} // namespace velmo::ui
