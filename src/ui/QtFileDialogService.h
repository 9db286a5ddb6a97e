#pragma once
#include "app/FileDialogService.h"

class QWidget;

namespace velmo::ui {

// The real file dialogs.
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
};

} // namespace velmo::ui
