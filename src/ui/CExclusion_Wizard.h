#pragma once
// "Exclusion List Wizard": the named lists of numbers never to send to, and
// which of them are in force. The first page holds the available lists and
// the lists in force; the second page the name of the list being edited and
// its numbers. The wizard works on copies and writes only on "Save",
// "Delete" and "Update Name"; after each save or delete the main window
// reloads the numbers in force.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "records/ExclusionLists.h"

#include <QDialog>
#include <atomic>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velmo::ui {

class CListView;
class CTextListModel;

inline const char *const kAvailableEmptyText = "Available list is empty.";
inline const char *const kSelectAvailableText = "Please select a record from the available list to continue.";
inline const char *const kSelectOneListToUpdateText = "Please select only one record to update.";
inline const char *const kDeleteListsText = "Are you sure you want to delete the selected available list?";
inline const char *const kAlreadyInUseText = "Selected list is already in use.";
inline const char *const kAllInUseText = "All available lists are already in use.";
inline const char *const kInForceEmptyText = "'Exclude when sending SMS' list is empty.";
inline const char *const kSelectInForceText = "Please select a record from 'Exclude when sending SMS' list to continue.";
inline const char *const kKeepEditingText = "Keep editing";
inline const char *const kSaveListText = "Save list";
inline const char *const kPutInForceText = "Save lists in force";
// The question of "Save" on the number page: which list, how many numbers,
// and whether a saved list is replaced.
QString SaveListQuestion(const QString &name, int numbers, bool newList);
// The question of "Save" under 'Exclude when sending SMS': which lists will
// be in force.
QString SaveInForceQuestion(const QStringList &lists);
// Under the lists: what is not in force yet and how to put it in force;
// empty when every list is in force as saved.
QString InForceNoticeText(const QStringList &available, const QStringList &shownInForce,
                          const QStringList &savedInForce);
inline const char *const kUnsavedNumbersText = "You have made changes in exclusion number list that have not been "
                                               "saved yet.\n\nDo you want to save the Changes?";
inline const char *const kUnsavedInForceText = "You have made changes in 'Exclude when sending SMS' list that have "
                                               "not been saved yet.\n\nDo you want to save the Changes?";
inline const char *const kSelectOneNumberText = "Please select one record from the exclusion number list to continue.";
inline const char *const kSelectNumbersText =
    "Please select at least one record from the exclusion number list to continue.";
inline const char *const kSelectFilePathText = "Please select a valid file path.";

class CExclusion_Wizard : public QDialog {
    Q_OBJECT
public:
    // `reloadInForce` makes the opening window reload its numbers in force
    // (with this window given as the one to keep disabled meanwhile).
    CExclusion_Wizard(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                      std::function<void(QWidget *busy)> reloadInForce, QWidget *parent = nullptr);

    // Fills both lists of the first page from their files.
    void LoadLists();

    struct Controls {
        QStackedWidget *pages = nullptr;
        // first page
        CListView *available = nullptr;
        CListView *inForce = nullptr;
        QPushButton *addNew = nullptr;
        QPushButton *update = nullptr;
        QPushButton *deleteList = nullptr;
        QPushButton *add = nullptr;
        QPushButton *addAll = nullptr;
        QPushButton *remove = nullptr;
        QPushButton *removeAll = nullptr;
        QPushButton *saveInForce = nullptr;
        QPushButton *close = nullptr;
        QLabel *inForceNotice = nullptr; // which lists are not in force yet, and how to put them in force
        // second page
        QLineEdit *name = nullptr;
        QPushButton *next = nullptr;
        QPushButton *updateName = nullptr;
        QLabel *currentList = nullptr;
        QLineEdit *filePath = nullptr;
        QPushButton *browse = nullptr;
        QPushButton *load = nullptr;
        QLineEdit *number = nullptr;
        QPushButton *addNumber = nullptr;
        QPushButton *updateNumber = nullptr;
        QPushButton *removeNumber = nullptr;
        CListView *numbers = nullptr;
        QLabel *total = nullptr;
        QPushButton *back = nullptr;
        QPushButton *exportNumbers = nullptr;
        QPushButton *saveNumbers = nullptr;
    };
    const Controls &Ui() const { return m_ui; }
    QStringList Available() const;
    QStringList InForce() const;
    QStringList Numbers() const;
    QString EditedList() const { return m_editedName; }

    // first page
    void AddNewList();
    void UpdateList();
    void DeleteLists();
    void AddToInForce();
    void AddAllToInForce();
    void RemoveFromInForce();
    void RemoveAllFromInForce();
    void SaveInForce();
    void CloseWizard();
    // second page
    void Next();
    void UpdateName();
    void AddNumber();
    void UpdateNumber();
    void RemoveNumbers();
    void Browse();
    void LoadFile();
    void SaveNumbers();
    void Back();
    void ExportNumbers();

protected:
    void reject() override;

private:
    void BuildFirstPage(QWidget *page);
    void BuildSecondPage(QWidget *page);
    void ShowNumberPage(bool newList);
    void SetNumbersEnabled(bool on);
    // The chosen rows of the available lists, or none after telling the user why.
    std::vector<int> SelectedAvailableRows();
    // Removes the selected rows, or says why not (empty list, none selected).
    bool RemoveSelected(CListView *view, CTextListModel *model, const char *emptyText, const char *noneSelectedText);
    // Appends the names not yet in force; `noneAdded` when there were none.
    void PutInForce(const QStringList &names, const char *noneAdded);
    void LeaveNumberPage();
    // Writes the numbers of the list being edited; false when refused or failed.
    bool WriteNumbers();
    void ImportFile(const QString &path);
    void Reload();

    app::CAppState &m_state;
    app::CMessageService &m_messages;
    app::CFileDialogService &m_files;
    std::function<void(QWidget *)> m_reloadInForce;
    records::CExclusionStore m_store;
    CTextListModel *m_available = nullptr;
    CTextListModel *m_inForce = nullptr;
    CTextListModel *m_numbers = nullptr;
    Controls m_ui;
    QString m_editedName;
    bool m_newList = false;
    bool m_numbersChanged = false;
    bool m_inForceChanged = false;
    std::atomic<bool> m_busy{false};
};

// "Update Exclusion Number": one number of the list, with the list's checks.
class CUpdate_Ex_Num : public QDialog {
    Q_OBJECT
public:
    CUpdate_Ex_Num(const QStringList &numbers, int row, app::CMessageService &messages, QWidget *parent = nullptr);
    QString Number() const { return m_result; }
    QLineEdit *NumberEdit() const { return m_edit; }
    QPushButton *OkButton() const { return m_ok; }

private:
    void OnOk();
    const QStringList &m_numbers;
    int m_row;
    app::CMessageService &m_messages;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_result;
};

// The main window's "Exclusion List Wizard".
void ShowExclusionWizard(app::CAppState &state, app::CMessageService &messages, app::CFileDialogService &files,
                         std::function<void(QWidget *busy)> reloadInForce, QWidget *mainWindow);

} // namespace velmo::ui
