#pragma once
// File dialogs go through one replaceable service, like messages, so windows
// can be tested without a person choosing files.

#include <QString>

namespace velmo::app {

class CFileDialogService {
public:
    virtual ~CFileDialogService() = default;
    // The chosen path, or empty when cancelled. `filter` in Qt's form
    // ("Text Files (*.txt);;All Files (*)"); `selectedFilter` receives the
    // filter the user chose.
    virtual QString OpenFileName(const QString &caption, const QString &folder, const QString &filter,
                                 QString *selectedFilter = nullptr) = 0;
    // The chosen path, or empty when cancelled; asks before overwriting.
    virtual QString SaveFileName(const QString &caption, const QString &folder, const QString &filter,
                                 QString *selectedFilter = nullptr) = 0;
};

} // namespace velmo::app
