/*
 * Shows the Qt open and save dialogs for the application's file service. Each call starts in the
 * folder that `m_recent` gives for its filter, and remembers the name the user chose for that same
 * filter. As a result, the next dialog of the same kind of file opens where the last one was
 * chosen.
 */
#include "ui/QtFileDialogService.h"

#include <QFileDialog>

namespace velmo::ui {

QString CQtFileDialogService::OpenFileName(const QString &caption, const QString &folder, const QString &filter,
                                           QString *selectedFilter)
{
    // The start folder is looked up by filter, with the caller's folder passed along; the chosen
    // name is remembered under the same filter.
    const QString chosen =
        QFileDialog::getOpenFileName(m_parent, caption, m_recent.FolderFor(filter, folder), filter, selectedFilter);
    m_recent.Remember(filter, chosen);
    return chosen;
}

QString CQtFileDialogService::SaveFileName(const QString &caption, const QString &folder, const QString &filter,
                                           QString *selectedFilter)
{
    // The dialog itself asks before an existing file is replaced.
    const QString chosen =
        QFileDialog::getSaveFileName(m_parent, caption, m_recent.FolderFor(filter, folder), filter, selectedFilter);
    m_recent.Remember(filter, chosen);
    return chosen;
}

} // namespace velmo::ui
