#pragma once
// The main window's "Help", "About Us" and "Contact us" commands.

#include "ui/CKAVRI_VelmoDlg.h"

namespace velmo::ui {

void ConnectHelpCommands(const CKAVRI_VelmoDlg::Controls &ui, const QString &programFolder, QWidget *window);

} // namespace velmo::ui
