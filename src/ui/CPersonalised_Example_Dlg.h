#pragma once
// "Example of personalized Dynamic Message": a worked example of a template
// with column placeholders and the message one spreadsheet row turns it into.

#include <QDialog>
#include <QStringList>

class QPushButton;

namespace velmo::ui {

class CPersonalised_Example_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit CPersonalised_Example_Dlg(QWidget *parent = nullptr);

    // The texts shown, top to bottom.
    QStringList Texts() const { return m_texts; }
    QPushButton *OkButton() const { return m_ok; }

private:
    QStringList m_texts;
    QPushButton *m_ok = nullptr;
};

} // namespace velmo::ui
