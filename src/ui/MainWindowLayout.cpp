// The main window's controls and their places, grouped as the user sees them:
// the list column on the left, composer and options on the right, the device
// choice at the top right and the commands along the bottom.

#include "ui/CHyperlinkLabel.h"
#include "ui/CKAVRI_VelmoDlg.h"
#include "ui/CLimitedTextEdit.h"
#include "ui/CListView.h"
#include "ui/WindowTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include "ui/LayoutSpacing.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo::ui {

namespace {

constexpr int kRightColumnWidth = 440;

QPushButton *Button(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Enter in the number field adds a row; no other button is a default.
    button->setAutoDefault(false);
    return button;
}

} // namespace

void CKAVRI_VelmoDlg::BuildControls(const CAppFonts &fonts)
{
    Controls &ui = m_ui;
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);

    // --- top left: entry and imports -------------------------------------------
    auto *top = new QVBoxLayout;
    auto *entryBox = new QGroupBox(QStringLiteral("Enter Recipient Number"), this);
    auto *entry = new QHBoxLayout(entryBox);
    ui.number = new QLineEdit(entryBox);
    ui.number->setMaxLength(kNumberFieldMaxLength);
    ui.add = Button(QStringLiteral("Add"), entryBox);
    ui.add->setMinimumWidth(90);
    entry->addWidget(ui.number, 1);
    entry->addWidget(ui.add);
    top->addWidget(entryBox);

    auto *importBox = new QGroupBox(QStringLiteral("Import and Composing Options"), this);
    auto *imports = new QGridLayout(importBox);
    ui.loadContacts = Button(QStringLiteral("Load Contacts From File"), importBox);
    ui.addOrPaste = Button(QStringLiteral("Add or Paste numbers Manually"), importBox);
    ui.personalised = Button(QStringLiteral("Send unique or personalized SMS to every Contact using Excel"), importBox);
    ui.loadPhoneBook = Button(QStringLiteral("Load Phone Book"), importBox);
    ui.loadPhoneBook->setVisible(false);
    imports->addWidget(ui.loadContacts, 0, 0);
    imports->addWidget(ui.addOrPaste, 0, 1);
    imports->addWidget(ui.personalised, 1, 0, 1, 2);
    imports->addWidget(ui.loadPhoneBook, 2, 0, 1, 2);
    top->addWidget(importBox);
    grid->addLayout(top, 0, 0);

    // --- top right: the device choice --------------------------------------------
    auto *deviceBox = new QGroupBox(QStringLiteral("Mobile Device"), this);
    deviceBox->setFixedWidth(kRightColumnWidth);
    auto *device = new QVBoxLayout(deviceBox);
    auto *chooser = new QHBoxLayout;
    auto *deviceCaption = new QLabel(QStringLiteral("Selected Mobile Device :"), deviceBox);
    deviceCaption->setFont(fonts.bold);
    ui.deviceList = new QComboBox(deviceBox);
    ui.deviceList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui.deviceList->setMinimumContentsLength(16);
    chooser->addWidget(deviceCaption);
    chooser->addWidget(ui.deviceList, 1);
    device->addLayout(chooser);
    ui.deviceStatus = new QLabel(deviceBox);
    device->addWidget(ui.deviceStatus);
    ui.deviceLink = new CHyperlinkLabel(
        QStringLiteral("No Mobile Phone Device is selected. Click here to start Mobile Phone Connection Wizard."),
        deviceBox);
    ui.deviceLink->setWordWrap(true);
    device->addWidget(ui.deviceLink);
    ui.deviceDetails = new CHyperlinkLabel(QStringLiteral("Selected Device Details"), deviceBox);
    device->addWidget(ui.deviceDetails);
    ui.connectionWizard = Button(QStringLiteral("Mobile Phone Connection Wizard"), deviceBox);
    // What the devices received, beside the wizard: the bottom row has no
    // room left on a small screen, and a row of its own would make the
    // window too tall for one.
    ui.inbox = Button(QStringLiteral("Inbox"), deviceBox);
    auto *deviceButtons = new QHBoxLayout;
    deviceButtons->addWidget(ui.connectionWizard);
    deviceButtons->addWidget(ui.inbox);
    deviceButtons->addStretch(1);
    device->addLayout(deviceButtons);
    device->addStretch(1);
    // Heads the right column (below), which spans both rows: the left column's
    // top is taller than this box, and the composer and options start right
    // under it, so the window fits a 1280x720 screen with room to spare.

    // --- left: the list -------------------------------------------------------------
    auto *listColumn = new QVBoxLayout;
    ui.list = new CListView(this);
    ui.list->setModel(m_list);
    ui.list->SetSelectFirstRowOnFocus(true);
    // Wide enough for the longest number in the window's font.
    const int numberWidth = ui.list->fontMetrics().horizontalAdvance(QStringLiteral("+0000000000000000000")) + 16;
    ui.list->setColumnWidth(messages::CRecipientList::kNumberColumn, numberWidth);
    ui.list->setMinimumHeight(200);
    // The message column reaches the view's edge instead of a fixed 1000 pixels,
    // so an empty list scrolls no wider than it.
    ui.list->horizontalHeader()->setStretchLastSection(true);
    listColumn->addWidget(ui.list, 1);
    ui.importStatus = new QLabel(this);
    ui.importStatus->setObjectName(QStringLiteral("importStatus"));
    ui.showRefused = new CHyperlinkLabel(QStringLiteral("Show"), this);
    ui.showRefused->setObjectName(QStringLiteral("showRefused"));
    ui.showRefused->setToolTip(QStringLiteral("Each line the last import refused, with the reason"));
    ui.showRefused->setVisible(false);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(ui.importStatus);
    statusRow->addWidget(ui.showRefused);
    statusRow->addStretch(1);
    listColumn->addLayout(statusRow);

    auto *listButtons = new QHBoxLayout;
    ui.totalNumbers = new QLabel(TotalNumbersText(0), this);
    ui.totalNumbers->setFont(fonts.bold);
    listButtons->addWidget(ui.totalNumbers);
    listButtons->addStretch(1);
    ui.updateSelected = Button(QStringLiteral("Update Selected Messages"), this);
    ui.exportList = Button(QStringLiteral("Export"), this);
    ui.clearSelected = Button(QStringLiteral("Clear Selected"), this);
    ui.clearAll = Button(QStringLiteral("Clear All"), this);
    for (QPushButton *button : {ui.updateSelected, ui.exportList, ui.clearSelected, ui.clearAll})
        listButtons->addWidget(button);
    listColumn->addLayout(listButtons);

    auto *listOptions = new QHBoxLayout;
    ui.unicode = new QCheckBox(QStringLiteral("Enable non-English (Unicode) characters support"), this);
    ui.skipDuplicates = new QCheckBox(QStringLiteral("Skip Duplicate Numbers"), this);
    ui.messageType = new QComboBox(this);
    ui.messageType->addItems({QStringLiteral("Notification"), QStringLiteral("Standard SMS")});
    ui.messageType->setCurrentIndex(1);
    listOptions->addWidget(ui.unicode);
    listOptions->addSpacing(12);
    listOptions->addWidget(ui.skipDuplicates);
    listOptions->addStretch(1);
    listOptions->addWidget(new QLabel(QStringLiteral("Message Type :"), this));
    listOptions->addWidget(ui.messageType);
    listColumn->addLayout(listOptions);
    grid->addLayout(listColumn, 1, 0);

    // --- right: composer and options --------------------------------------------------
    auto *rightColumn = new QVBoxLayout;
    rightColumn->addWidget(deviceBox);
    auto *composerBox = new QGroupBox(QStringLiteral("Message Composer :"), this);
    composerBox->setFixedWidth(kRightColumnWidth);
    auto *composer = new QVBoxLayout(composerBox);
    ui.composer = new CLimitedTextEdit(composerBox);
    ui.composer->SetMaxLength(kComposerMaxLength);
    ui.composer->setTabChangesFocus(true);
    // Three lines at least; the window must fit a 1280x720 screen with a panel,
    // and the composer grows with the window.
    ui.composer->setMinimumHeight(ui.composer->fontMetrics().lineSpacing() * 3 + 6);
    composer->addWidget(ui.composer, 1);
    auto *composerRow = new QHBoxLayout;
    ui.characters = new QLabel(CharactersText(0), composerBox);
    ui.characters->setMinimumWidth(ui.characters->fontMetrics().horizontalAdvance(CharactersText(kComposerMaxLength)));
    ui.applyMessage = Button(QStringLiteral("Apply this message to list items"), composerBox);
    composerRow->addWidget(ui.characters);
    composerRow->addStretch(1);
    composerRow->addWidget(ui.applyMessage);
    composer->addLayout(composerRow);
    ui.cost = new QLabel(composerBox);
    ui.cost->setToolTip(QStringLiteral("Networks charge per message part. A long text goes out in parts; Unicode "
                                       "parts hold fewer characters than GSM ones."));
    composer->addWidget(ui.cost);
    rightColumn->addWidget(composerBox, 1);

    auto *optionsBox = new QGroupBox(QStringLiteral("Options"), this);
    optionsBox->setFixedWidth(kRightColumnWidth);
    auto *options = new QGridLayout(optionsBox);
    options->setColumnStretch(1, 1);
    // Nine rows of options: closer together, so the window still fits a
    // 1280x720 screen.
    options->setVerticalSpacing(3);
    ui.delayed = new QCheckBox(QStringLiteral("Delayed Delivery Option"), optionsBox);
    options->addWidget(ui.delayed, 0, 0, 1, 2);
    auto *pause = new QHBoxLayout;
    ui.pauseCount = new QComboBox(optionsBox);
    ui.pauseDuration = new QComboBox(optionsBox);
    pause->addSpacing(20);
    pause->addWidget(new QLabel(QStringLiteral("Pause every"), optionsBox));
    pause->addWidget(ui.pauseCount);
    pause->addWidget(new QLabel(QStringLiteral("SMS"), optionsBox));
    pause->addWidget(new QLabel(QStringLiteral("for"), optionsBox));
    pause->addWidget(ui.pauseDuration, 1);
    options->addLayout(pause, 1, 0, 1, 3);

    ui.retry = new QCheckBox(QStringLiteral("Retry attempts on Failed SMS"), optionsBox);
    ui.retryCount = new QComboBox(optionsBox);
    options->addWidget(ui.retry, 2, 0, 1, 2);
    options->addWidget(ui.retryCount, 2, 2);
    // A message the modem took without a verdict may have gone out: the
    // retries leave it alone unless the user prefers a duplicate to a gap.
    ui.resendUnknown = new QCheckBox(QStringLiteral("Resend messages whose sending is unknown"), optionsBox);
    ui.resendUnknown->setToolTip(QStringLiteral(
        "A message the device took without saying whether it was sent may have reached its recipient. Retries "
        "leave such messages alone unless this is ticked; ticked, they are sent again, and the recipient may get "
        "the message twice."));
    ui.resendUnknown->setEnabled(false);
    auto *resend = new QHBoxLayout;
    resend->addSpacing(20);
    resend->addWidget(ui.resendUnknown, 1);
    options->addLayout(resend, 3, 0, 1, 3);

    ui.useExclusion = new QCheckBox(QStringLiteral("Use Exclusion Rules"), optionsBox);
    ui.exclusionWizard = Button(QStringLiteral("Exclusion List Wizard"), optionsBox);
    options->addWidget(ui.useExclusion, 4, 0, 1, 2);
    options->addWidget(ui.exclusionWizard, 4, 2);

    // Beside "Delayed Delivery Option", in the column of the buttons: the row
    // this frees keeps the window within a small screen's height. Made here,
    // so the focus still reaches it after the exclusion rules.
    ui.saveSentItems = new QCheckBox(QStringLiteral("Save Sent Items"), optionsBox);
    ui.saveSentItems->setChecked(true);
    options->addWidget(ui.saveSentItems, 0, 2);

    ui.saveToTemplates = new QCheckBox(QStringLiteral("Save sent message to Templates"), optionsBox);
    ui.viewTemplates = Button(QStringLiteral("View Templates"), optionsBox);
    options->addWidget(ui.saveToTemplates, 5, 0, 1, 2);
    options->addWidget(ui.viewTemplates, 5, 2);

    ui.quota = new QCheckBox(QStringLiteral("Use SMS Quota"), optionsBox);
    ui.quotaLink = new CHyperlinkLabel(QStringLiteral("Click here Quota Management"), optionsBox);
    options->addWidget(ui.quota, 6, 0);
    options->addWidget(ui.quotaLink, 6, 1, 1, 2, Qt::AlignLeft);
    // Beyond the fixed pauses of the system's timing: for modems that answer
    // promptly, wait only for their answers.
    ui.fastSending = new QCheckBox(QStringLiteral("Fast sending (wait for the modem, not fixed pauses)"), optionsBox);
    ui.fastSending->setToolTip(QStringLiteral("Sends as soon as the modem answers instead of pausing about four "
                                              "seconds per message part. Use it with modems that answer promptly; "
                                              "leave it off for phones that need time between messages."));
    options->addWidget(ui.fastSending, 7, 0, 1, 3);
    ui.deliveryReports = new QCheckBox(QStringLiteral("Ask for delivery reports"), optionsBox);
    ui.deliveryReports->setObjectName(QStringLiteral("deliveryReports"));
    ui.deliveryReports->setToolTip(QStringLiteral("Each message asks the network to report when it reaches the "
                                                  "phone; the sending window shows what the reports say. Some "
                                                  "networks never send them."));
    options->addWidget(ui.deliveryReports, 8, 0, 1, 3);
    rightColumn->addWidget(optionsBox);
    grid->addLayout(rightColumn, 0, 1, 2, 1);

    // --- bottom row --------------------------------------------------------------------
    auto *bottom = new QHBoxLayout;
    ui.contactUs = new CHyperlinkLabel(QStringLiteral("Contact us"), this);
    ui.needHelp = new CHyperlinkLabel(QStringLiteral("Need help? Click here to contact us."), this);
    bottom->addWidget(ui.contactUs);
    bottom->addSpacing(16);
    bottom->addWidget(ui.needHelp);
    bottom->addSpacing(16);
    // Where Send keeps the job: empty, this computer's own job store; else a
    // database other computers reach, which they join to send the same job.
    // Beside Send, in a row with room to spare: the options' column has none.
    auto *databaseCaption = new QLabel(QStringLiteral("Shared job database :"), this);
    ui.jobDatabase = new QLineEdit(this);
    ui.jobDatabase->setObjectName(QStringLiteral("jobDatabase"));
    databaseCaption->setBuddy(ui.jobDatabase);
    ui.jobDatabase->setPlaceholderText(QStringLiteral("this computer"));
    ui.jobDatabase->setToolTip(QString::fromUtf8(kJobDatabaseHint));
    // Narrow on a small screen; the room a wider window has goes to it.
    ui.jobDatabase->setMinimumWidth(ui.jobDatabase->fontMetrics().horizontalAdvance(QStringLiteral("service=velmo")) + 20);
    bottom->addWidget(databaseCaption);
    bottom->addWidget(ui.jobDatabase, 1);
    ui.send = Button(QStringLiteral("Send"), this);
    ui.send->setFont(fonts.bold);
    ui.reset = Button(QStringLiteral("Reset"), this);
    ui.sentItems = Button(QStringLiteral("Sent Items"), this);
    ui.aboutUs = Button(QStringLiteral("About Us"), this);
    ui.help = Button(QStringLiteral("Help"), this);
    ui.exit = Button(QStringLiteral("Exit"), this);
    ui.exit->setObjectName(QStringLiteral("ExitButton"));
    for (QPushButton *button : {ui.send, ui.reset, ui.sentItems, ui.aboutUs, ui.help, ui.exit}) {
        button->setMinimumWidth(96);
        bottom->addWidget(button);
    }
    grid->addLayout(bottom, 2, 0, 1, 2);

    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    // Hidden state kept as controls, so later windows read and set them like the others.
    ui.messageSource = new QCheckBox(QStringLiteral("Message Source"), this);
    ui.messageSource->setChecked(true);
    ui.messageSource->setVisible(false);
    ui.sentNonOverlapped = new QCheckBox(QStringLiteral("Sent Non Overlapped"), this);
    ui.sentNonOverlapped->setVisible(false);
    GiveLayoutsSpacing(this);
}

} // namespace velmo::ui
