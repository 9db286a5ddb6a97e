#include "ui/QtFileDialogService.h"

#include <QFileDialog>

namespace velmo::ui {

QString CQtFileDialogService::OpenFileName(const QString &caption, const QString &folder, const QString &filter,
                                           QString *selectedFilter)
{
    return QFileDialog::getOpenFileName(m_parent, caption, folder, filter, selectedFilter);
}

QString CQtFileDialogService::SaveFileName(const QString &caption, const QString &folder, const QString &filter,
                                           QString *selectedFilter)
{
    // The dialog itself asks before an existing file is replaced.
    return QFileDialog::getSaveFileName(m_parent, caption, folder, filter, selectedFilter);
}

} // namespace velmo::ui
