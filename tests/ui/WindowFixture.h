#pragma once
// Shared pieces of the window tests: message and file-dialog services that
// answer and record, a main window over a scratch data folder, and a way to
// act inside a modal dialog while its exec() runs.

#include "app/AppState.h"
#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "modem/Pacing.h"
#include "platform/ProcessList.h"
#include "ui/CKAVRI_VelmoDlg.h"
#include "ui/CWaitWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace velmo::test {

// Answers questions from a queue (No when it runs dry) and records every
// message as "caption: text", and every question with the button Enter
// would press and the names of its buttons.
class CFakeMessages : public app::CMessageService {
public:
    struct Question {
        QString text;
        app::MessageAnswer byDefault = app::MessageAnswer::Yes;
        QStringList buttons; // the names of named buttons, else empty
    };
    QStringList shown;
    QList<app::MessageIcon> icons;
    QList<app::MessageAnswer> answers;
    app::MessageAnswer otherwise = app::MessageAnswer::No;
    QList<app::MessageAnswer> defaults; // the default button of each question asked with one
    QList<Question> questions;          // every question, whichever way it was asked

    app::MessageAnswer ShowWithDefault(const QString &text, const QString &caption, app::MessageIcon icon,
                                       app::MessageButtons buttons, app::MessageAnswer defaultAnswer) override
    {
        defaults << defaultAnswer;
        return Answer(text, caption, icon, buttons, defaultAnswer, {});
    }

    app::MessageAnswer ShowNamed(const QString &text, const QString &caption, app::MessageIcon icon,
                                 const QString &yesText, const QString &noText,
                                 app::MessageAnswer defaultAnswer) override
    {
        defaults << defaultAnswer;
        return Answer(text, caption, icon, app::MessageButtons::YesNo, defaultAnswer, {yesText, noText});
    }

    app::MessageAnswer Show(const QString &text, const QString &caption, app::MessageIcon icon,
                            app::MessageButtons buttons) override
    {
        // The real boxes make the first button the default.
        const app::MessageAnswer first = buttons == app::MessageButtons::OkCancel ? app::MessageAnswer::Ok
                                                                                 : app::MessageAnswer::Yes;
        return Answer(text, caption, icon, buttons, first, {});
    }
    void Clear()
    {
        shown.clear();
        icons.clear();
        questions.clear();
        defaults.clear();
    }
    // The default of the question whose text starts with `start`, Ok when none was asked.
    app::MessageAnswer DefaultOf(const QString &start) const
    {
        for (const Question &question : questions)
            if (question.text.startsWith(start))
                return question.byDefault;
        return app::MessageAnswer::Ok;
    }

private:
    app::MessageAnswer Answer(const QString &text, const QString &caption, app::MessageIcon icon,
                              app::MessageButtons buttons, app::MessageAnswer byDefault, const QStringList &names)
    {
        shown << caption + QStringLiteral(": ") + text;
        icons << icon;
        if (buttons == app::MessageButtons::Ok)
            return app::MessageAnswer::Ok;
        questions.append({text, byDefault, names});
        return answers.isEmpty() ? otherwise : answers.takeFirst();
    }
};

inline QString Msg(const char *text)
{
    return QStringLiteral("Message: ") + QString::fromUtf8(text);
}

inline QString Confirm(const char *text)
{
    return QStringLiteral("Confirm: ") + QString::fromUtf8(text);
}

// The texts of the visible wait windows.
inline QStringList WaitTexts()
{
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *wait = qobject_cast<ui::CWaitWindow *>(widget); wait && wait->isVisible())
            texts << wait->Text();
    return texts;
}

// File dialogs that answer from fields and record how they were asked.
class CFakeFileDialogs : public app::CFileDialogService {
public:
    struct Asked {
        QString caption, folder, filter;
        bool windowEnabled = true; // of `window`, at the moment of asking
        QStringList waitTexts;
    };
    QWidget *window = nullptr;
    QString openAnswer;
    QString saveAnswer;
    QString saveFilter; // when set, the filter the user chose in the save dialog
    QStringList asked;  // the captions
    QStringList openFilters; // the filter of every open dialog
    QList<Asked> calls; // every dialog, in full
    QString OpenFileName(const QString &caption, const QString &folder, const QString &filter, QString *) override
    {
        Record(caption, folder, filter);
        openFilters << filter;
        return openAnswer;
    }
    QString SaveFileName(const QString &caption, const QString &folder, const QString &filter,
                         QString *selectedFilter) override
    {
        Record(caption, folder, filter);
        if (selectedFilter && !saveFilter.isEmpty())
            *selectedFilter = saveFilter;
        return saveAnswer;
    }

private:
    void Record(const QString &caption, const QString &folder, const QString &filter)
    {
        asked << caption;
        calls.append({caption, folder, filter, window ? window->isEnabled() : true, WaitTexts()});
    }
};

class CNoProcesses : public platform::CProcessControl {
public:
    int kills = 0;
    std::vector<platform::ProcessInfo> List() const override { return {{7, 1, QStringLiteral("adb.exe")}}; }
    void KillTree(long) override { ++kills; }
};

// The main window over a fresh data folder, shown and active, with Send's
// last look ("Ready to Send") switched off.
struct CWindowFixture {
    QTemporaryDir home;
    settings::CAppPaths paths;
    std::unique_ptr<app::CAppState> state;
    CFakeMessages messages;
    CFakeFileDialogs files;
    CNoProcesses processes;
    ui::CAppFonts fonts;
    std::unique_ptr<ui::CKAVRI_VelmoDlg> window;

    // `map` reaches the serial ports (simulated modems in tests).
    explicit CWindowFixture(const platform::CComPortMap &map = platform::CComPortMap(),
                            const modem::Pacing &pacing = modem::Pacing::Default())
    {
        paths.applicationFolder = home.path();
        paths.programFolder = home.path();
        paths.dataFolder = home.path() + QStringLiteral("/VELMO_DATA");
        app::PrepareDataFolder(paths);
        state = app::CAppState::WithSerialPorts(paths, map, pacing);
        window = std::make_unique<ui::CKAVRI_VelmoDlg>(*state, messages, files, processes, fonts);
        // The last look before sending has tests of its own; elsewhere Send goes straight on.
        window->SetSendConfirmation(false);
        window->show();
        window->activateWindow();
    }

    const ui::CKAVRI_VelmoDlg::Controls &Ui() const { return window->Ui(); }
    messages::CRecipientList &List() { return window->RecipientList(); }

    // Rows as "number|message", top first.
    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < List().RowCount(); ++i)
            rows << List().GetRow(i).Number + QLatin1Char('|') + List().GetRow(i).Message;
        return rows;
    }
    // Rows put straight into the model, in this order from the top.
    void Fill(const QStringList &rows)
    {
        QList<messages::RecipientRow> list;
        for (const QString &row : rows) {
            const int bar = int(row.indexOf(QLatin1Char('|')));
            list.append({row.left(bar), bar < 0 ? QString() : row.mid(bar + 1)});
        }
        List().AppendRows(list);
    }
};

// Runs `act` on the first modal dialog of type T that opens, from inside its
// exec(); `act` must close it. A dialog that opens late (after work on a
// worker, on a loaded machine) is still caught; the watcher gives up quietly
// only once a dialog that was to come clearly never will.
template <class T>
void WhenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer(qApp);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, since, act] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
            return;
        }
        if (since->elapsed() > 20000 * modem::Pacing::kTestTimeScale) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace velmo::test
