#pragma once
// What the list commands of the main window need, handed to the pieces that
// run them (imports, export, wizards), so those pieces stay out of the
// window's own code and can be tested on their own.

#include "app/FileDialogService.h"
#include "app/MessageService.h"
#include "messages/NumberImport.h"
#include "messages/RecipientList.h"

#include <QString>
#include <functional>

class QWidget;

namespace velmo::ui {

struct CListContext {
    messages::CRecipientList &list;
    app::CMessageService &messages;
    app::CFileDialogService &files;
    QWidget *window = nullptr;                 // disabled while an import or export runs
    std::function<QString()> composerText;     // the message composer, read at the moment of use
    std::function<QString()> numberFieldText;  // the number entry field
    std::function<void()> clearNumberField;
    std::function<void()> focusNumberField;
    std::function<void(const messages::ImportCounts &)> importDone; // after every import that read candidates
};

} // namespace velmo::ui
