#pragma once
#include "app/FileDialogService.h"
#include "app/RecentFolders.h"

class QWidget;

namespace velmo::ui {

// The real file dialogs; each opens in the folder last used for its kind of file.
class CQtFileDialogService : public app::CFileDialogService {
public:
    explicit CQtFileDialogService(QWidget *parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget *parent) { m_parent = parent; }
    QString OpenFileName(const QString &caption, const QString &folder, const QString &filter,
                         QString *selectedFilter = nullptr) override;
    QString SaveFileName(const QString &caption, const QString &folder, const QString &filter,
                         QString *selectedFilter = nullptr) override;

private:
    QWidget *m_parent;
    app::CRecentFolders m_recent; // per filter: each kind of file opens where it was last chosen
};

} // namespace velmo::ui
