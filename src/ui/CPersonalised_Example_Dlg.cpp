/*
 * Builds a dialog that stacks five wrapped text labels (a lead, a compose prompt, the template, a
 * result prompt and a sample message), followed by a right-aligned OK button that accepts. The
 * template and the sample message are drawn in framed boxes so they stand apart from the prose
 * around them. Each text is also appended to m_texts in display order, so Texts() returns exactly
 * what is shown, top to bottom.
 */
#include "ui/CPersonalised_Example_Dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

// The school example: the columns of the sheet, the template over them and
// the message one row gives.
const char *const kLeadText =
    "If any Excel file contains following information of student of any school, you may dynamically compose "
    "personalize messages to the parents of all students:\n\n"
    "Column 1: Parent\u2019s Mobile Numbers\n"
    "Column 2: Parent\u2019s name\n"
    "Column 3: Student Name\n"
    "Column 4: Class\n"
    "Column 5: Section\n"
    "Column 6: Total Marks\n"
    "Column 7: Marks Obtained\n"
    "Column 8: Passed/Failed Status\n";
const char *const kComposeText =
    "You can compose the SMS for informing all the parents about their child\u2019s result as follows:";
// The <COL-n> placeholders name sheet columns by number; kMessageText is this template with one
// row's values filled in.
const char *const kTemplateText =
    "Dear <COL-2> ,\n"
    "This is to inform you that <COL-3> , studying in <COL-4> <COL-5> has <COL-8> by obtaining <COL-7> marks out "
    "of <COL-6> in monthly tests.\n"
    "Regards\n\nXYZ School\n";
const char *const kResultText = "And the message that will be sent to recipient mobile will be something like:";
const char *const kMessageText =
    "Dear Rorad Divade ,\n"
    "This is to inform you that Zorur Divade , studying in VII C has Passed by obtaining 564 marks out of 600 in "
    "monthly tests.\n"
    "Regards\n\nXYZ School\n";

// Makes a wrapped, mouse-selectable label; when boxed, a styled frame and a 6-pixel margin set the
// template or message apart from the prose.
QLabel *TextLabel(const QString &text, bool boxed, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The placeholders look like markup; they must show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (boxed) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(6);
    }
    return label;
}

} // namespace

CPersonalised_Example_Dlg::CPersonalised_Example_Dlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CPersonalised_Example_Dlg"));
    setWindowTitle(QStringLiteral("Example of personalized Dynamic Message"));
    auto *layout = new QVBoxLayout(this);
    // Each entry pairs a text with whether it is boxed; this order is both the order on screen and
    // the order of m_texts.
    const struct {
        const char *text;
        bool boxed;
    } parts[] = {{kLeadText, false}, {kComposeText, false}, {kTemplateText, true},
                 {kResultText, false}, {kMessageText, true}};
    for (const auto &part : parts) {
        const QString text = QString::fromUtf8(part.text);
        m_texts << text;
        layout->addWidget(TextLabel(text, part.boxed, this));
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    // As the default button, OK is what Enter in the dialog presses.
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // A 520-pixel floor keeps the wrapped labels from folding into a tall, narrow column.
    setMinimumWidth(520);
}

} // namespace velmo::ui
