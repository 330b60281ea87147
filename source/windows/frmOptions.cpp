/*
 * Edits the dashboard options kept in globals: the dashboard's background colour, the minutes
 * between checks for a new file, whether panel titles show the newest file time, and how titles
 * are aligned. The constructor builds the controls and fills the alignment choices. Form_Activate
 * then copies the current values into them; until it runs, the controls keep their initial values.
 * Changes stay in the controls and in swatch_ until OK, which validates them, writes them to the
 * globals and saves them. Cancel leaves the globals untouched.
 */
#include "windows/frmOptions.h"

#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "services/modUtilsHelp.h"
#include "services/modUtilsINI.h"
#include "services/modUtilsLog.h"
#include "ui/DialogButtons.h"
#include "ui/PromptDialogs.h"
#include "ui/modUtilsControls.h"
#include "windows/Colors.h"
#include "windows/FrequencyBox.h"
#include "windows/frmWorkspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {
const QString kModule = QStringLiteral("frmOptions");
}  // namespace

frmOptions::frmOptions(QWidget* parent)
    : DialogForm(parent),
      shWorkspaceColor_(new QFrame(this)),
      txtFrequency_(new QLineEdit(this)),
      chkDateTimeStamp_(new QCheckBox(QStringLiteral("show latest date/time as part of panel caption"), this)),
      cmbCaptionAlign_(new QComboBox(this)) {
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Options"));

    auto* fraWorkspace = new QGroupBox(QStringLiteral("Dashboard Options"), this);
    fraWorkspace->setObjectName(QStringLiteral("fraWorkspace"));
    shWorkspaceColor_->setObjectName(QStringLiteral("shWorkspaceColor"));
    shWorkspaceColor_->setFrameShape(QFrame::Box);
    shWorkspaceColor_->setAutoFillBackground(true);
    shWorkspaceColor_->setFixedSize(48, 20);
    auto* cmdWorkspaceColor = new QPushButton(QStringLiteral("..."), fraWorkspace);
    cmdWorkspaceColor->setObjectName(QStringLiteral("cmdWorkspaceColor"));
    cmdWorkspaceColor->setAutoDefault(false);
    connect(cmdWorkspaceColor, &QPushButton::clicked, this, [this] { cmdWorkspaceColor_Click(); });
    txtFrequency_->setObjectName(QStringLiteral("txtFrequency"));
    auto* workspaceGrid = new QGridLayout(fraWorkspace);
    workspaceGrid->addWidget(NamedLabel("lblWorkspaceColor", QStringLiteral("Background Color:"), fraWorkspace), 0, 0);
    workspaceGrid->addWidget(shWorkspaceColor_, 0, 1);
    workspaceGrid->addWidget(cmdWorkspaceColor, 0, 2);
    workspaceGrid->addWidget(NamedLabel("lblFrequency", QStringLiteral("Check for new file every"), fraWorkspace), 1, 0);
    workspaceGrid->addWidget(txtFrequency_, 1, 1);
    workspaceGrid->addWidget(NamedLabel("lblFrequency2", QStringLiteral("minute(s)"), fraWorkspace), 1, 2);

    auto* fraPanels = new QGroupBox(QStringLiteral("Panel Options"), this);
    fraPanels->setObjectName(QStringLiteral("fraPanels"));
    chkDateTimeStamp_->setObjectName(QStringLiteral("chkDateTimeStamp"));
    cmbCaptionAlign_->setObjectName(QStringLiteral("cmbCaptionAlign"));
    auto* panelGrid = new QGridLayout(fraPanels);
    panelGrid->addWidget(chkDateTimeStamp_, 0, 0, 1, 2);
    panelGrid->addWidget(NamedLabel("lblCaptionAlign", QStringLiteral("Caption Alignment:"), fraPanels), 1, 0);
    panelGrid->addWidget(cmbCaptionAlign_, 1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraWorkspace);
    layout->addWidget(fraPanels);
    layout->addLayout(DialogButtonRow(
        this, {{"cmdOK", QStringLiteral("OK"), [this] { cmdOK_Click(); }},
               {"cmdCancel", QStringLiteral("Cancel"), [this] { cmdCancel_Click(); }},
               {"cmdHelp", QStringLiteral("&Help"), [this] { cmdHelp_Click(); }}}));

    // Tab goes through the dialog top to bottom, the colour button first.
    QWidget::setTabOrder(cmdWorkspaceColor, txtFrequency_);
    QWidget::setTabOrder(txtFrequency_, chkDateTimeStamp_);
    QWidget::setTabOrder(chkDateTimeStamp_, cmbCaptionAlign_);
    // Found by the object name that DialogButtonRow gives the OK button.
    QWidget::setTabOrder(cmbCaptionAlign_, findChild<QPushButton*>(QStringLiteral("cmdOK")));

    // Load.
    cmbCaptionAlign_Load();
}

void frmOptions::cmbCaptionAlign_Load() {
    cmbCaptionAlign_->clear();
    cmbCaptionAlign_->addItem(QStringLiteral("Left"));
    cmbCaptionAlign_->addItem(QStringLiteral("Center"));
    // Center is selected first, so the box shows a value before Form_Activate selects the saved
    // one.
    Combo_SelectByText(cmbCaptionAlign_, QStringLiteral("Center"));
}

void frmOptions::SetSwatch(const QColor& color) {
    // swatch_ holds the colour OK saves; the frame's palette only displays it.
    swatch_ = color;
    QPalette palette = shWorkspaceColor_->palette();
    palette.setColor(QPalette::Window, color);
    shWorkspaceColor_->setPalette(palette);
}

void frmOptions::Form_Activate() {
    // The colour the dashboard shows now; without a main window, the option itself.
    QColor present = ColorFromRGBValue(gDashboardColor);
    // DialogOwner is the main window only once it has been shown; before that the cast yields null
    // and the saved option is used.
    if (auto* main = qobject_cast<frmWorkspace*>(DialogOwner()))
        present = main->mdiArea()->background().color();
    SetSwatch(present);
    chkDateTimeStamp_->setChecked(gPanelTimeStamp);
    txtFrequency_->setText(QString::number(gRefreshFrequency));
    Combo_SelectByText(cmbCaptionAlign_, gCaptionAlignment);
}

void frmOptions::cmdWorkspaceColor_Click() {
    QColor picked;
    // Cancelling the picker keeps the swatch as it is.
    if (AskColor(this, swatch_, &picked))
        SetSwatch(picked);
}

bool frmOptions::ValidateInput() {
    // An empty box gets its own message before the shared check of the value itself.
    if (txtFrequency_->text().trimmed().isEmpty()) {
        Refuse(QStringLiteral("No refresh frequency specified."), txtFrequency_);
        return false;
    }
    return ValidateFrequencyValue(txtFrequency_, QStringLiteral("Refresh frequency"));
}

void frmOptions::cmdOK_Click() {
    try {
        if (!ValidateInput())
            return;
        // SaveOptionsSettings takes no arguments, so the new values reach it only through these
        // globals, which must be set first.
        gDashboardColor = RGBValueOfColor(swatch_);
        gPanelTimeStamp = chkDateTimeStamp_->isChecked();
        gRefreshFrequency = FrequencyValue(txtFrequency_->text());
        // -1 means no item is selected; the saved alignment is then kept.
        if (cmbCaptionAlign_->currentIndex() >= 0)
            gCaptionAlignment = cmbCaptionAlign_->currentText();
        // Options that can't be saved (a full disk, a read-only folder) keep the dialog open, as
        // any failure of OK does: the new values hold until the program ends.
        if (const QString why = SaveOptionsSettings(); !why.isEmpty()) {
            // GetINIFile names the file the options were to go to, and the reason the save gave
            // follows on a line of its own.
            MsgBox(QStringLiteral("The options could not be saved in ") + GetINIFile() +
                       QStringLiteral(".\r\n") + why,
                   vbExclamation);
            return;
        }
        // Closes the dialog as accepted; Cancel calls Unload without a result.
        Unload(QDialog::Accepted);
    } catch (const std::exception& e) {
        // An exception from validation, conversion or saving is reported, and the dialog stays
        // open.
        ReportFailure(kModule, QStringLiteral("cmdOK_Click"), e);
    }
}

void frmOptions::cmdCancel_Click() { Unload(); }

void frmOptions::cmdHelp_Click() { ShowHelp(this, kModule); }
