/*
 * A dialog that edits how a panel's source finds newer copies of its spreadsheet: from a folder,
 * from a mail folder, by refresh, or by default. The constructor builds the frames and fills the
 * update-type list. The first activation reads the panel's source by its ID into the boxes, and
 * choosing a type shows only the frame that type needs. OK validates the boxes, writes them into a
 * copy of the shared source, stores the copy, and only then gives the same values to the shared
 * object. The mail folder's full stored value is kept apart from the name shown, and that full
 * value is what gets saved.
 */
#include "windows/frmPanelProperties.h"

#include "model/Globals.h"
#include "model/clsPanelSource.h"
#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "ui/modUtilsControls.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsFolder.h"
#include "services/modUtilsHelp.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsOutlook.h"
#include "ui/DialogButtons.h"
#include "windows/FrequencyBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace {
constexpr int kWidth = 520;

const QString kModule = QStringLiteral("frmPanelProperties");
const QChar kValueSeparator = QLatin1Char('`');


QLineEdit* NamedBox(const char* control, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(control));
    return box;
}

QPushButton* BrowseButton(const char* control, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(control));
    // In a QDialog, an auto-default button becomes the default while it has focus; turning that
    // off keeps Enter on OK instead of opening a browser.
    button->setAutoDefault(false);
    return button;
}

// The name part of a stored mail folder value: the text after its first back-quote.
QString FolderName(const QString& value) { return value.section(kValueSeparator, 1); }

// Text of spaces alone counts as blank, so "   " fails every required-field check below.
bool Blank(const QLineEdit* box) { return box->text().trimmed().isEmpty(); }

}  // namespace

// Members are initialised in declaration order, so each frame must be declared before the boxes
// that take it as their parent.
frmPanelProperties::frmPanelProperties(QWidget* parent)
    : DialogForm(parent),
      txtSource_(NamedBox("txtSource", this)),
      cmbUpdateType_(new QComboBox(this)),
      fraFolder_(new QGroupBox(this)),
      txtSourceFolder_(NamedBox("txtSourceFolder", fraFolder_)),
      fraInbox_(new QGroupBox(this)),
      txtOFolder_(NamedBox("txtOFolder", fraInbox_)),
      txtOSender_(NamedBox("txtOSender", fraInbox_)),
      txtOSubject_(NamedBox("txtOSubject", fraInbox_)),
      txtMask_(NamedBox("txtMask", this)),
      txtFrequency_(NamedBox("txtFrequency", this)) {
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("File Updates"));

    auto* lblCaption = NamedLabel(
        "lblCaption",
        QStringLiteral("Specify how Sheetbeacon can find updates to the spreadsheet file behind "
                       "this panel"),
        this);
    lblCaption->setWordWrap(true);
    auto* fraSource = new QGroupBox(QStringLiteral("File Update Properties"), this);
    fraSource->setObjectName(QStringLiteral("fraSource"));
    txtSource_->setReadOnly(true);
    cmbUpdateType_->setObjectName(QStringLiteral("cmbUpdateType"));
    // This also fires on programmatic changes, so selecting the stored type in LoadSource shows
    // the matching frame. The -1 set while loading the list is ignored by the handler.
    connect(cmbUpdateType_, &QComboBox::currentIndexChanged, this, [this](int) { cmbUpdateType_Click(); });

    fraFolder_->setObjectName(QStringLiteral("fraFolder"));
    auto* cmdSourceFolder = BrowseButton("cmdSourceFolder", fraFolder_);
    connect(cmdSourceFolder, &QPushButton::clicked, this, [this] { cmdSourceFolder_Click(); });
    auto* folderRow = new QHBoxLayout(fraFolder_);
    folderRow->addWidget(NamedLabel("lblSourceFolder", QStringLiteral("Source Folder:"), fraFolder_));
    folderRow->addWidget(txtSourceFolder_, 1);
    folderRow->addWidget(cmdSourceFolder);

    fraInbox_->setObjectName(QStringLiteral("fraInbox"));
    txtOFolder_->setReadOnly(true);
    auto* cmdOFolder = BrowseButton("cmdOFolder", fraInbox_);
    connect(cmdOFolder, &QPushButton::clicked, this, [this] { cmdOFolder_Click(); });
    auto* inboxGrid = new QGridLayout(fraInbox_);
    inboxGrid->addWidget(NamedLabel("lblOFolder", QStringLiteral("Mail Folder:"), fraInbox_), 0, 0);
    inboxGrid->addWidget(txtOFolder_, 0, 1);
    inboxGrid->addWidget(cmdOFolder, 0, 2);
    inboxGrid->addWidget(NamedLabel("lblOSender", QStringLiteral("Sender Mask:"), fraInbox_), 1, 0);
    inboxGrid->addWidget(txtOSender_, 1, 1, 1, 2);
    inboxGrid->addWidget(NamedLabel("lblOSubject", QStringLiteral("Subject Mask:"), fraInbox_), 2, 0);
    inboxGrid->addWidget(txtOSubject_, 2, 1, 1, 2);

    auto* sourceGrid = new QGridLayout(fraSource);
    sourceGrid->addWidget(NamedLabel("lblSource", QStringLiteral("Current File:"), fraSource), 0, 0);
    sourceGrid->addWidget(txtSource_, 0, 1, 1, 2);
    sourceGrid->addWidget(NamedLabel("lblUpdateType", QStringLiteral("Update Location:"), fraSource), 1, 0);
    sourceGrid->addWidget(cmbUpdateType_, 1, 1, 1, 2);
    sourceGrid->addWidget(fraFolder_, 2, 0, 1, 3);
    sourceGrid->addWidget(fraInbox_, 3, 0, 1, 3);
    sourceGrid->addWidget(NamedLabel("lblMask", QStringLiteral("Filename mask:"), fraSource), 4, 0);
    sourceGrid->addWidget(txtMask_, 4, 1, 1, 2);
    sourceGrid->addWidget(NamedLabel("lblFrequency", QStringLiteral("New file arrives every"), fraSource), 5, 0);
    sourceGrid->addWidget(txtFrequency_, 5, 1);
    sourceGrid->addWidget(NamedLabel("lblFrequency2", QStringLiteral("minute(s)"), fraSource), 5, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(fraSource);
    layout->addLayout(DialogButtonRow(
        this, {{"cmdOK", QStringLiteral("OK"), [this] { cmdOK_Click(); }},
               {"cmdCancel", QStringLiteral("Cancel"), [this] { cmdCancel_Click(); }},
               {"cmdHelp", QStringLiteral("&Help"), [this] { cmdHelp_Click(); }}}));
    // The size is fitted while both frames are still visible; cmbUpdateType_Click refits it once a
    // type is chosen.
    FitDialogToContents(this, kWidth);

    // Load.
    cmbUpdateType_Load();
    // Lets Form_Activate fill the boxes once. Later activations, such as returning from a browse
    // dialog, would otherwise overwrite the user's edits.
    FirstActivate_ = true;
}

void frmPanelProperties::cmbUpdateType_Load() {
    cmbUpdateType_->clear();
    for (const char* type : {"folder", "inbox", "refresh", "default"})
        cmbUpdateType_->addItem(QString::fromLatin1(type));
    // Nothing is chosen until LoadSource selects the stored type. While the index stays -1,
    // ValidateInput refuses OK.
    cmbUpdateType_->setCurrentIndex(-1);
}

void frmPanelProperties::Form_Activate() {
    try {
        if (RefusedPanelIndex(Index))
            return;
        if (!FirstActivate_)
            return;
        const clsWorkspacePanel* record = gWorkspace ? gWorkspace->Panels(Index) : nullptr;
        if (!record)
            throw std::runtime_error("No panel at index " + std::to_string(Index));
        // An ID of 0 or below is refused and the dialog closes. FirstActivate_ stays true, so
        // nothing is half loaded.
        if (record->SourceID > 0) {
            SourceID_ = record->SourceID;
            LoadSource();
            FirstActivate_ = false;
        } else {
            MsgBox(QStringLiteral("Invalid source ID."), vbCritical);
            Unload();
        }
    } catch (const std::exception& e) {
        ReportFailure(kModule, QStringLiteral("Form_Activate"), e);
        Unload();
    }
}

void frmPanelProperties::LoadSource() {
    const clsPanelSource* source = gSources ? gSources->Source(SourceID_) : nullptr;
    if (!source)
        throw std::runtime_error("Source " + std::to_string(SourceID_) + " is not registered");
    txtSource_->setText(source->DestFolder + source->NewestFile);
    // A source folder never chosen reads back as a lone separator (its empty column with the
    // separator every loaded folder ends with); the box shows it blank, as the user left it.
    txtSourceFolder_->setText(IsFolderChosen(source->SourceFolder) ? source->SourceFolder : QString());
    // For example, a CheckEvery of 15 shows as "15".
    txtFrequency_->setText(QString::number(source->CheckEvery));
    txtMask_->setText(source->Mask);
    Combo_SelectByText(cmbUpdateType_, source->UpdateType);
    // Only the name part is shown, but OK writes this full value back, not the box text.
    OLFolderValue_ = source->OLFolder;
    // The Inbox is stored as an empty value, or as one without a name part.
    if (OLFolderValue_.trimmed().isEmpty() || !OLFolderValue_.contains(kValueSeparator))
        txtOFolder_->setText(QStringLiteral("Inbox"));
    else
        txtOFolder_->setText(FolderName(OLFolderValue_));
    // A blank stored sender shows as "*". This lets an inbox source stored without a sender pass
    // the sender-or-subject check.
    txtOSender_->setText(source->OLSender.trimmed().isEmpty() ? QStringLiteral("*")
                                                              : source->OLSender);
    txtOSubject_->setText(source->OLSubject);
}

void frmPanelProperties::cmbUpdateType_Click() {
    if (cmbUpdateType_->currentIndex() < 0)
        return;
    const QString type = cmbUpdateType_->currentText();
    // folder shows the folder frame; inbox shows the mail frame; refresh shows neither; default
    // shows neither and also disables the frequency.
    if (type == QStringLiteral("folder")) {
        fraFolder_->setVisible(true);
        fraInbox_->setVisible(false);
        txtFrequency_->setEnabled(true);
    } else if (type == QStringLiteral("inbox")) {
        fraFolder_->setVisible(false);
        fraInbox_->setVisible(true);
        txtFrequency_->setEnabled(true);
    } else if (type == QStringLiteral("refresh")) {
        fraFolder_->setVisible(false);
        fraInbox_->setVisible(false);
        txtFrequency_->setEnabled(true);
    } else if (type == QStringLiteral("default")) {
        fraFolder_->setVisible(false);
        fraInbox_->setVisible(false);
        txtFrequency_->setEnabled(false);
    } else {
        // An unknown type leaves the frames and the size as they were.
        return;
    }
    // The height follows the frames shown, so no empty band takes the place of a hidden one;
    // a width the user chose is kept.
    FitDialogToContents(this, isVisible() ? width() : kWidth);
}

void frmPanelProperties::cmdSourceFolder_Click() {
    const QString folder =
        BrowseFolder(this, QStringLiteral("Select source folder"), txtSourceFolder_->text());
    // A cancelled browse returns empty and keeps the previous text.
    if (!folder.isEmpty())
        txtSourceFolder_->setText(folder);
}

void frmPanelProperties::cmdOFolder_Click() {
    // The result replaces the stored value even when empty. The box is then blank, so
    // ValidateInput refuses an inbox source until a folder is picked.
    OLFolderValue_ = Outlook_SelectFolder();
    txtOFolder_->setText(OLFolderValue_.isEmpty() ? QString() : FolderName(OLFolderValue_));
    // The picker may have put the mail program's window in front.
    raise();
    activateWindow();
}

// Checks run in order, and the first failure stops the rest. Most failures focus their control
// through Refuse; a missing folder opens the matching browser instead.
bool frmPanelProperties::ValidateInput() {
    if (cmbUpdateType_->currentIndex() < 0) {
        Refuse(QStringLiteral("No Update Type selected."), cmbUpdateType_);
        return false;
    }
    const QString type = cmbUpdateType_->currentText();
    const QString noFrequency = QStringLiteral("No frequency specified.");
    if (type == QStringLiteral("folder")) {
        if (Blank(txtSourceFolder_)) {
            MsgBox(QStringLiteral("No source folder specified."), vbExclamation);
            cmdSourceFolder_Click();
            return false;
        }
        if (Blank(txtFrequency_)) {
            Refuse(noFrequency, txtFrequency_);
            return false;
        }
    } else if (type == QStringLiteral("inbox")) {
        if (Blank(txtOFolder_)) {
            MsgBox(QStringLiteral("No folder specified."), vbExclamation);
            cmdOFolder_Click();
            return false;
        }
        if (Blank(txtOSender_) && Blank(txtOSubject_)) {
            Refuse(QStringLiteral("Either sender, subject must be defined."), txtOSender_);
            return false;
        }
        if (Blank(txtFrequency_)) {
            Refuse(noFrequency, txtFrequency_);
            return false;
        }
    }
    if (Blank(txtMask_)) {
        Refuse(QStringLiteral("No file mask defined."), txtMask_);
        return false;
    }
    // The update pass never follows such a mask out of the folders chosen above.
    if (const QString why = MaskRefusal(txtMask_->text()); !why.isEmpty()) {
        Refuse(QStringLiteral("The file mask is refused: ") + why +
                   QStringLiteral(". Give the pattern of the file names alone, such as "
                                  "Sales*.xlsx."),
               txtMask_);
        return false;
    }
    // Reached for every type. For refresh and default this is the only frequency check, and a
    // default source must still hold a valid number even though its box is disabled.
    if (Blank(txtFrequency_)) {
        Refuse(noFrequency, txtFrequency_);
        return false;
    }
    // The final result comes from ValidateFrequencyValue on the frequency box.
    return ValidateFrequencyValue(txtFrequency_, QStringLiteral("Frequency"));
}

void frmPanelProperties::cmdOK_Click() {
    try {
        if (!ValidateInput())
            return;
        clsWorkspacePanel* record = gWorkspace ? gWorkspace->Panels(Index) : nullptr;
        clsPanelSource* source = gSources ? gSources->Source(SourceID_) : nullptr;
        if (!record || !source)
            throw std::runtime_error("The panel or its source is gone");
        record->SourceID = SourceID_;

        // A typed folder is stored ending in a separator: "C:/Data" gains the one GetPathSeparator
        // picks, while "C:/Data/" is kept as it is.
        QString sourceFolder = txtSourceFolder_->text();
        // A blank folder stays blank: a lone separator would name the root of the disk.
        if (!sourceFolder.isEmpty() && !sourceFolder.endsWith(QLatin1Char('/')) &&
            !sourceFolder.endsWith(QLatin1Char('\\')))
            sourceFolder += GetPathSeparator(sourceFolder);
        // Captures the boxes by reference, so both calls below store exactly the same values. The
        // mail attachment mask repeats the file mask.
        const auto apply = [&](clsPanelSource& s) {
            s.SourceFolder = sourceFolder;
            s.CheckEvery = FrequencyValue(txtFrequency_->text());
            s.Mask = txtMask_->text();
            s.UpdateType = cmbUpdateType_->currentText();
            s.OLFolder = OLFolderValue_;
            s.OLSender = txtOSender_->text();
            s.OLSubject = txtOSubject_->text();
            // The attachment mask is the file mask.
            s.OLAttach = txtMask_->text();
        };
        // Every panel of the source shares the object: it takes the new settings only once
        // the row holds them, so memory and repository never disagree.
        clsPanelSource updated = *source;
        apply(updated);
        // When the row can't be stored, the dialog stays open and the shared source keeps its old
        // settings.
        if (!updated.UpdateDB(gDB.get()))
            return;
        apply(*source);
        // The dialog closes as accepted only after both the row and the shared object hold the new
        // settings.
        Unload(QDialog::Accepted);
    } catch (const std::exception& e) {
        ReportFailure(kModule, QStringLiteral("cmdOK_Click"), e);
    }
}

// Closes without touching the source or the panel.
void frmPanelProperties::cmdCancel_Click() { Unload(); }

// The help topic is chosen by this dialog's module name.
void frmPanelProperties::cmdHelp_Click() { ShowHelp(this, kModule); }
