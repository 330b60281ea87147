// The panel dialogs for file updates, caption and drill-back, on records of the current
// dashboard and sources of the registry loaded from a real repository.

#include "DialogTestSupport.h"
#include "WindowTestSupport.h"

#include "MaildirFixture.h"
#include "ui/modUtilsControls.h"
#include "services/modUtilsINI.h"
#include "windows/frmCaption.h"
#include "windows/frmDrillback.h"
#include "windows/frmPanelProperties.h"

#include <QGroupBox>

namespace {

// The defaults describe a folder-type source checked every 60 minutes. Each test changes only the
// fields it needs.
struct SourceRow {
    QString updateType = QStringLiteral("folder");
    QString sourceFolder = QStringLiteral("/data/in/");
    QString mask = QStringLiteral("sales*.xlsx");
    int checkEvery = 60;
    QString olFolder;
    QString olSender;
    QString olSubject;
};

// Works on a fresh workspace and source registry without the main window, except in the test that
// starts the window itself.
class PanelDialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        gWorkspace = std::make_unique<clsWorkspace>();
        gSources = std::make_unique<clsSources>();
    }

    // A stored source and one panel of the current dashboard on it; the panel's index.
    int16_t PanelOn(const SourceRow& row) {
        // DestFolder and NewestFile together give the path shown in txtSource,
        // "/data/dest/Sales.xlsx".
        gDB->Execute(QStringLiteral(
                         "INSERT INTO DsbPanelSource(FullPath, Mask, DestFolder, NewestFile, "
                         "CheckEveryNMin, UpdateType, SourceFolder, OutlookFolder, "
                         "OutlookSender, OutlookSubject) VALUES ('/data/Sales.xlsx', ?, "
                         "'/data/dest/', 'Sales.xlsx', ?, ?, ?, ?, ?, ?)"),
                     {row.mask, row.checkEvery, row.updateType, row.sourceFolder, row.olFolder,
                      row.olSender, row.olSubject});
        // Kept so that Source and Column find this row later. Each call to PanelOn overwrites it.
        sourceID_ = static_cast<int32_t>(gDB->LastInsertId());
        // Reloading replaces the registry, so it holds the row just inserted along with any
        // earlier ones.
        gSources = std::make_unique<clsSources>();
        EXPECT_TRUE(gSources->LoadAll(gDB.get()));
        // The panel names its source only by ID; the dialogs look the source up through gSources.
        const int16_t index = gWorkspace->AddPanel();
        gWorkspace->Panels(index)->SourceID = sourceID_;
        return index;
    }
    // Returns the registry's object for the source ID, which is the one every panel on that source
    // shares.
    clsPanelSource* Source() const { return gSources->Source(sourceID_); }
    // Reads the column as text, so numbers are compared as strings such as "60".
    QString Column(const char* column) const {
        return TextOf(QStringLiteral("SELECT %1 FROM DsbPanelSource WHERE ID = ?")
                          .arg(QLatin1String(column)),
                      {sourceID_});
    }

    int32_t sourceID_ = 0;
};

// Points Mail Store in the Settings section at the shared maildir, so the mail folder picker has
// folders to read. INI_WriteString is expected to return 0.
void UseMailStore() {
    ASSERT_EQ(INI_WriteString(GetINIFile(), QStringLiteral("Settings"),
                              QStringLiteral("Mail Store"), testsupport::SharedMaildirRoot()),
              0);
}

bool Hidden(const QWidget* dialog, const char* frame) {
    const auto* f = Control<QGroupBox>(dialog, frame);
    // A frame that does not exist counts as hidden.
    return !f || f->isHidden();
}

}  // namespace

// --- File updates ------------------------------------------------------------------------

TEST_F(PanelDialogTest, FileUpdatesRefusesABadIndexOrSource) {
    {
        frmPanelProperties dialog;
        // -1 is refused on Show: a critical box appears and the dialog unloads.
        dialog.Index = -1;
        dialog.Show();
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Invalid panel index.")});
        EXPECT_EQ(PromptScript::Record()[0].style, vbCritical);
    }
    // Cleared so that the second refusal is Record()[0].
    PromptScript::Reset();
    {
        const int16_t index = gWorkspace->AddPanel();  // a panel without a source
        frmPanelProperties dialog;
        dialog.Index = index;
        dialog.Show();
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Invalid source ID.")});
        EXPECT_EQ(PromptScript::Record()[0].style, vbCritical);
    }
}

TEST_F(PanelDialogTest, FileUpdatesShowsTheSourceAndItsFrames) {
    SourceRow row;
    row.updateType = QStringLiteral("inbox");
    row.olSender = QStringLiteral("  ");
    const int16_t index = PanelOn(row);
    frmPanelProperties dialog;
    dialog.Index = index;
    dialog.Form_Activate();
    // A panel with a valid source keeps the dialog loaded after activation.
    EXPECT_FALSE(dialog.IsUnloaded());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Updates"));
    EXPECT_EQ(TextOfBox(&dialog, "txtSource"), QStringLiteral("/data/dest/Sales.xlsx"));
    EXPECT_EQ(ComboTexts(&dialog, "cmbUpdateType"),
              (QStringList{QStringLiteral("folder"), QStringLiteral("inbox"),
                           QStringLiteral("refresh"), QStringLiteral("default")}));
    // The list holds the four types in a fixed order, with the stored type selected.
    EXPECT_EQ(Combo(&dialog, "cmbUpdateType")->currentText(), QStringLiteral("inbox"));
    // The Inbox is the empty stored folder; a blank sender shows as "*".
    EXPECT_EQ(TextOfBox(&dialog, "txtOFolder"), QStringLiteral("Inbox"));
    EXPECT_EQ(TextOfBox(&dialog, "txtOSender"), QStringLiteral("*"));
    EXPECT_EQ(TextOfBox(&dialog, "txtFrequency"), QStringLiteral("60"));
    EXPECT_EQ(TextOfBox(&dialog, "txtMask"), QStringLiteral("sales*.xlsx"));

    struct FrameRow {
        const char* type;
        bool folderShown, inboxShown, frequencyEnabled;
    };
    // Only the folder type shows the folder frame, and only inbox shows the inbox frame. Default
    // alone disables the frequency box.
    const FrameRow frames[] = {{"folder", true, false, true},
                               {"inbox", false, true, true},
                               {"refresh", false, false, true},
                               {"default", false, false, false}};
    for (const FrameRow& f : frames) {
        SCOPED_TRACE(f.type);
        // Choosing a type shows and hides the frames straight away, without any OK.
        Combo_SelectByText(Combo(&dialog, "cmbUpdateType"), QString::fromLatin1(f.type));
        EXPECT_EQ(!Hidden(&dialog, "fraFolder"), f.folderShown);
        EXPECT_EQ(!Hidden(&dialog, "fraInbox"), f.inboxShown);
        EXPECT_EQ(Box(&dialog, "txtFrequency")->isEnabled(), f.frequencyEnabled);
    }

    // An inbox source with no changes keeps the Inbox as the empty value and stores "*".
    Combo_SelectByText(Combo(&dialog, "cmbUpdateType"), QStringLiteral("inbox"));
    Press(&dialog, "cmdOK");
    EXPECT_TRUE(dialog.IsUnloaded());
    // The empty folder stands for the Inbox, and the blank sender is stored as "*".
    EXPECT_EQ(Column("OutlookFolder"), QString());
    EXPECT_EQ(Column("OutlookSender"), QStringLiteral("*"));
}

// The source folder box shows the folder as stored, and nothing for one never chosen: not the
// lone separator that an empty folder column reads back as, which OK would store as a folder.
TEST_F(PanelDialogTest, FileUpdatesShowsAFolderNeverChosenAsBlank) {
    struct Row {
        const char* stored;
        const char* shown;
    };
    // The empty column and a lone backslash both show as blank, and "/data/in" gains its trailing
    // separator.
    const Row rows[] = {{"", ""}, {"\\", ""}, {"/data/in", "/data/in/"}, {"/data/in/", "/data/in/"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stored);
        PromptScript::Reset();
        SourceRow row;
        row.sourceFolder = QString::fromLatin1(r.stored);
        // Each row gets a new source row and panel, so every stored value is read fresh.
        const int16_t index = PanelOn(row);
        frmPanelProperties dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        EXPECT_EQ(TextOfBox(&dialog, "txtSourceFolder"), QString::fromLatin1(r.shown));
        Press(&dialog, "cmdOK");
        if (QString::fromLatin1(r.shown).isEmpty()) {
            // Nothing to store: the user is asked for the folder, and the row keeps its value.
            EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("No source folder specified.")});
            EXPECT_FALSE(dialog.IsUnloaded());
            EXPECT_EQ(Column("SourceFolder"), QString::fromLatin1(r.stored));
        } else {
            EXPECT_TRUE(dialog.IsUnloaded());
            EXPECT_EQ(Column("SourceFolder"), QString::fromLatin1(r.shown));
        }
    }
}

TEST_F(PanelDialogTest, FileUpdatesKeepsAStoredMailFolderAndAPickReplacesIt) {
    UseMailStore();
    SourceRow row;
    row.updateType = QStringLiteral("inbox");
    // Stored as path, backtick, name. The box shows the last part of the path, "Reports".
    row.olFolder = QStringLiteral("Reports`Reports");
    row.olSubject = QStringLiteral("Monthly*");
    const int16_t index = PanelOn(row);
    {
        frmPanelProperties dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        EXPECT_EQ(TextOfBox(&dialog, "txtOFolder"), QStringLiteral("Reports"));
        // OK without any change keeps the stored value whole.
        Press(&dialog, "cmdOK");
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(Column("OutlookFolder"), QStringLiteral("Reports`Reports"));
    }
    {
        frmPanelProperties dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        // The picked "Reports/2024`x" shows as "2024". On storing, the text after its backtick is
        // replaced, as the final check shows.
        PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("Reports/2024`x"));
        Press(&dialog, "cmdOFolder");
        EXPECT_EQ(TextOfBox(&dialog, "txtOFolder"), QStringLiteral("2024"));
        // A cancelled pick clears the choice, and OK then asks for a folder with the picker.
        Press(&dialog, "cmdOFolder");
        EXPECT_EQ(TextOfBox(&dialog, "txtOFolder"), QString());
        // Cleared so that Messages and DialogsShown hold only what this OK raises.
        PromptScript::Reset();
        PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("Reports/2024`x"));
        // With the box blank, OK shows the message and opens the picker. The picker fills the box
        // but the dialog stays open, and a second OK stores the value.
        Press(&dialog, "cmdOK");
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("No folder specified.")});
        EXPECT_TRUE(DialogsShown().contains(QStringLiteral("mailfolder")));
        EXPECT_FALSE(dialog.IsUnloaded());
        EXPECT_EQ(TextOfBox(&dialog, "txtOFolder"), QStringLiteral("2024"));
        Press(&dialog, "cmdOK");
        EXPECT_TRUE(dialog.IsUnloaded());
    }
    // Stored as the picked path, a backtick, and the name the box showed.
    EXPECT_EQ(Column("OutlookFolder"), QStringLiteral("Reports/2024`2024"));
    // The registry's copy changes together with the row.
    EXPECT_EQ(Source()->OLFolder, QStringLiteral("Reports/2024`2024"));
}

TEST_F(PanelDialogTest, FileUpdatesValidationRowByRow) {
    struct Row {
        const char* type;
        const char* sourceFolder;
        const char* sender;
        const char* subject;
        const char* mask;
        const char* frequency;
        const char* message;
        const char* focus;  // the box that gets the focus; nullptr when a picker opens
    };
    // Each row makes one field bad and leaves the rest valid, and the message names that field.
    // Blank or space-only text counts as none. A mask with a folder part in it is refused, "0.4"
    // rounds to 0, and 32001 is too large.
    const Row rows[] = {
        {"folder", "  ", "*", "", "a.xlsx", "5", "No source folder specified.", nullptr},
        {"folder", "/in", "*", "", "a.xlsx", " ", "No frequency specified.", "txtFrequency"},
        {"inbox", "", " ", " ", "a.xlsx", "5", "Either sender, subject must be defined.",
         "txtOSender"},
        {"inbox", "", "*", "", "a.xlsx", "", "No frequency specified.", "txtFrequency"},
        {"refresh", "", "*", "", " ", "5", "No file mask defined.", "txtMask"},
        {"default", "", "*", "", "", "5", "No file mask defined.", "txtMask"},
        {"folder", "/in", "*", "", "../Documents/*.xlsx", "5",
         "The file mask is refused: it names a folder, and a file mask names files of one folder "
         "only. Give the pattern of the file names alone, such as Sales*.xlsx.",
         "txtMask"},
        {"refresh", "", "*", "", "a.xlsx", "", "No frequency specified.", "txtFrequency"},
        {"refresh", "", "*", "", "a.xlsx", "abc", "Frequency must be numeric.", "txtFrequency"},
        {"refresh", "", "*", "", "a.xlsx", "0", "Frequency must be greater than 0.",
         "txtFrequency"},
        {"refresh", "", "*", "", "a.xlsx", "-5", "Frequency must be greater than 0.",
         "txtFrequency"},
        {"folder", "/in", "*", "", "a.xlsx", "0.4", "Frequency must be greater than 0.",
         "txtFrequency"},
        {"inbox", "", "*", "", "a.xlsx", "32001",
         "Refresh frequency cannot be greater than 32,000.", "txtFrequency"},
    };
    // One panel serves every row, because no refused OK changes its stored row.
    const int16_t index = PanelOn(SourceRow());
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.type) + " / " + r.message);
        PromptScript::Reset();
        frmPanelProperties dialog;
        dialog.Index = index;
        // Shown so that focusWidget reports which box took the focus.
        dialog.show();
        dialog.Form_Activate();
        // Every box is set on each row, so the result depends only on the row's values.
        Combo_SelectByText(Combo(&dialog, "cmbUpdateType"), QString::fromLatin1(r.type));
        Type(&dialog, "txtSourceFolder", QString::fromLatin1(r.sourceFolder));
        Type(&dialog, "txtOSender", QString::fromLatin1(r.sender));
        Type(&dialog, "txtOSubject", QString::fromLatin1(r.subject));
        Type(&dialog, "txtMask", QString::fromLatin1(r.mask));
        Type(&dialog, "txtFrequency", QString::fromLatin1(r.frequency));
        Press(&dialog, "cmdOK");
        EXPECT_EQ(PromptScript::Messages(), QStringList{QString::fromLatin1(r.message)});
        EXPECT_EQ(PromptScript::Record()[0].style, vbExclamation);
        EXPECT_FALSE(dialog.IsUnloaded());
        if (r.focus) {
            EXPECT_EQ(dialog.focusWidget(), Box(&dialog, r.focus));
        } else {
            // The folder browser opened, starting from the box's text.
            ASSERT_EQ(DialogsShown(), QStringList{QStringLiteral("folder")});
            // Record()[0] is the message box, so the folder browser is the second entry, titled
            // "Select source folder".
            EXPECT_EQ(PromptScript::Record()[1].title, QStringLiteral("Select source folder"));
        }
        dialog.hide();
    }
    // Nothing was written by any refused OK.
    EXPECT_EQ(Column("Mask"), QStringLiteral("sales*.xlsx"));
    // Still 60, as PanelOn inserted it.
    EXPECT_EQ(Column("CheckEveryNMin"), QStringLiteral("60"));

    // "default" disables the frequency box, yet its value is still checked.
    {
        PromptScript::Reset();
        frmPanelProperties dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        Combo_SelectByText(Combo(&dialog, "cmbUpdateType"), QStringLiteral("default"));
        Type(&dialog, "txtFrequency", QStringLiteral("abc"));
        Press(&dialog, "cmdOK");
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Frequency must be numeric.")});
        EXPECT_FALSE(dialog.IsUnloaded());
        EXPECT_FALSE(Box(&dialog, "txtFrequency")->isEnabled());
    }

    // No entry of the list: the source's type is none of the four.
    gDB->Execute(QStringLiteral("UPDATE DsbPanelSource SET UpdateType = 'ftp'"));
    // Reloaded so that the registry reads the changed type.
    gSources = std::make_unique<clsSources>();
    ASSERT_TRUE(gSources->LoadAll(gDB.get()));
    PromptScript::Reset();
    frmPanelProperties dialog;
    dialog.Index = index;
    dialog.Form_Activate();
    // 'ftp' matches none of the four entries, so nothing is selected, and OK refuses that.
    EXPECT_EQ(Combo(&dialog, "cmbUpdateType")->currentIndex(), -1);
    Press(&dialog, "cmdOK");
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("No Update Type selected.")});
    EXPECT_FALSE(dialog.IsUnloaded());
}

TEST_F(PanelDialogTest, FileUpdatesFolderBrowserFillsTheBoxAndOkStoresEverything) {
    SourceRow row;
    row.updateType = QStringLiteral("inbox");
    row.olFolder = QStringLiteral("Reports`Reports");
    row.olSender = QStringLiteral("boss@example.com");
    row.olSubject = QStringLiteral("Sales 'weekly'");
    const int16_t index = PanelOn(row);
    frmPanelProperties dialog;
    dialog.Index = index;
    dialog.Form_Activate();
    // Switching from inbox to folder leaves the inbox boxes filled but hidden.
    Combo_SelectByText(Combo(&dialog, "cmbUpdateType"), QStringLiteral("folder"));
    Type(&dialog, "txtSourceFolder", QString());
    PromptScript::QueueDialog(QStringLiteral("folder"), QStringLiteral("/srv/reports"));
    // A blank folder on OK opens the browser, which takes the queued "/srv/reports".
    Press(&dialog, "cmdOK");
    // The browser filled the box; OK must be pressed again.
    EXPECT_EQ(TextOfBox(&dialog, "txtSourceFolder"), QStringLiteral("/srv/reports"));
    EXPECT_FALSE(dialog.IsUnloaded());
    // A cancelled browse leaves the box as it was.
    Press(&dialog, "cmdSourceFolder");
    EXPECT_EQ(TextOfBox(&dialog, "txtSourceFolder"), QStringLiteral("/srv/reports"));
    Type(&dialog, "txtMask", QStringLiteral(" weekly*.xlsx "));
    // 2.5 is stored as 2, the way the options dialog rounds it.
    Type(&dialog, "txtFrequency", QStringLiteral("2.5"));
    Press(&dialog, "cmdOK");
    EXPECT_TRUE(dialog.IsUnloaded());

    // The separator is added; texts are stored as typed; the hidden inbox values stay.
    EXPECT_EQ(Column("SourceFolder"), QStringLiteral("/srv/reports/"));
    // The mask is stored untrimmed, spaces included.
    EXPECT_EQ(Column("Mask"), QStringLiteral(" weekly*.xlsx "));
    // The mask is written to OutlookAttachment as well as to Mask.
    EXPECT_EQ(Column("OutlookAttachment"), QStringLiteral(" weekly*.xlsx "));
    EXPECT_EQ(Column("CheckEveryNMin"), QStringLiteral("2"));
    EXPECT_EQ(Column("UpdateType"), QStringLiteral("folder"));
    // The values of the hidden inbox frame stay as they were.
    EXPECT_EQ(Column("OutlookFolder"), QStringLiteral("Reports`Reports"));
    EXPECT_EQ(Column("OutlookSender"), QStringLiteral("boss@example.com"));
    EXPECT_EQ(Column("OutlookSubject"), QStringLiteral("Sales 'weekly'"));
    // Every panel of the source sees the new settings at once.
    EXPECT_EQ(Source()->SourceFolder, QStringLiteral("/srv/reports/"));
    EXPECT_EQ(Source()->CheckEvery, 2);
    EXPECT_EQ(Source()->UpdateType, QStringLiteral("folder"));

    // A folder typed with its separator is stored unchanged.
    frmPanelProperties again;
    again.Index = index;
    again.Form_Activate();
    Type(&again, "txtSourceFolder", QStringLiteral("/srv/other/"));
    // 32000 is the largest frequency accepted, and the folder that already ends in "/" is kept as
    // typed.
    Type(&again, "txtFrequency", QStringLiteral("32000"));
    Press(&again, "cmdOK");
    EXPECT_TRUE(again.IsUnloaded());
    EXPECT_EQ(Column("SourceFolder"), QStringLiteral("/srv/other/"));
    EXPECT_EQ(Column("CheckEveryNMin"), QStringLiteral("32000"));
}

TEST_F(PanelDialogTest, FileUpdatesAFailedWriteLeavesTheSharedSourceAlone) {
    const int16_t index = PanelOn(SourceRow());
    // A second panel of the same workbook shares the source.
    const int16_t other = gWorkspace->AddPanel();
    gWorkspace->Panels(other)->SourceID = sourceID_;
    // The trigger makes every update of DsbPanelSource fail.
    gDB->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON DsbPanelSource "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    frmPanelProperties dialog;
    dialog.Index = index;
    dialog.Form_Activate();
    Type(&dialog, "txtMask", QStringLiteral("other*.xlsx"));
    Type(&dialog, "txtFrequency", QStringLiteral("5"));
    Press(&dialog, "cmdOK");
    // The refused write keeps the dialog open.
    EXPECT_FALSE(dialog.IsUnloaded());
    EXPECT_EQ(PromptScript::Messages().size(), 1);  // the failed statement, reported once
    // The in-memory source keeps its old mask and frequency when the write fails, so both panels
    // that share it still see the stored settings.
    EXPECT_EQ(Source()->Mask, QStringLiteral("sales*.xlsx"));
    EXPECT_EQ(Source()->CheckEvery, 60);
    // The second panel reaches the same source object through its ID.
    EXPECT_EQ(gWorkspace->Panels(other)->Source()->Mask, QStringLiteral("sales*.xlsx"));
    EXPECT_EQ(Column("Mask"), QStringLiteral("sales*.xlsx"));

    // Once the row can be written, the same OK goes through.
    gDB->Execute(QStringLiteral("DROP TRIGGER refuse"));
    // The dialog stayed open, so the same typed values go through this time.
    Press(&dialog, "cmdOK");
    EXPECT_TRUE(dialog.IsUnloaded());
    EXPECT_EQ(Source()->Mask, QStringLiteral("other*.xlsx"));
    EXPECT_EQ(Column("Mask"), QStringLiteral("other*.xlsx"));
}

// --- Caption -----------------------------------------------------------------------------

TEST_F(PanelDialogTest, CaptionRoundTripAsTyped) {
    const int16_t index = gWorkspace->AddPanel();
    gWorkspace->Panels(index)->Caption = QStringLiteral("Sales");
    {
        frmCaption dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Caption"));
        EXPECT_EQ(TextOfBox(&dialog, "txtCaption"), QStringLiteral("Sales"));
        // Blanks and quotes are kept exactly as typed.
        Type(&dialog, "txtCaption", QStringLiteral("  Q3 'Sales'  "));
        Press(&dialog, "cmdOK");
        EXPECT_TRUE(dialog.IsUnloaded());
    }
    EXPECT_EQ(gWorkspace->Panels(index)->Caption, QStringLiteral("  Q3 'Sales'  "));
    {
        // Reopened: the caption as last set, not yet saved.
        frmCaption dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        EXPECT_EQ(TextOfBox(&dialog, "txtCaption"), QStringLiteral("  Q3 'Sales'  "));
        Type(&dialog, "txtCaption", QStringLiteral("dropped"));
        // Cancel keeps the caption set by the earlier OK.
        Press(&dialog, "cmdCancel");
        EXPECT_TRUE(dialog.IsUnloaded());
    }
    EXPECT_EQ(gWorkspace->Panels(index)->Caption, QStringLiteral("  Q3 'Sales'  "));
    {
        frmCaption dialog;
        dialog.Index = index;
        dialog.Form_Activate();
        // An empty caption is accepted without any message box.
        Type(&dialog, "txtCaption", QString());
        Press(&dialog, "cmdOK");
        EXPECT_TRUE(dialog.IsUnloaded());
    }
    EXPECT_EQ(gWorkspace->Panels(index)->Caption, QString());
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    {
        frmCaption dialog;
        dialog.Index = -1;
        dialog.Show();
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Invalid panel index.")});
    }
}

TEST_F(PanelDialogTest, PanelWindowOpenersMarkThePanelChanged) {
    const int16_t index = gWorkspace->AddPanel();
    gWorkspace->Panels(index)->Caption = QStringLiteral("Sales");
    // A panel window built on its own, outside the main window, over the record at index.
    frmPanel panel;
    panel.Index = index;
    panel.IsDirty = false;
    // Cancelled: still marked changed, and the title is drawn again.
    panel.Panel_Caption(false);
    EXPECT_TRUE(panel.IsDirty);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Sales"));
    panel.IsDirty = false;
    // The properties opener marks the panel changed in the same way.
    panel.Panel_Properties(false);
    EXPECT_TRUE(panel.IsDirty);
    EXPECT_EQ(DialogsShown(),
              (QStringList{QStringLiteral("frmCaption"), QStringLiteral("frmPanelProperties")}));
}

// --- Drill-back --------------------------------------------------------------------------

TEST_F(PanelDialogTest, DrillbackListsDocumentSourcesByMaskAndNeedsAChoice) {
    // Four rows, one of them with a null mask. The list leaves out the null row and shows the rest
    // in sorted order.
    for (const char* mask : std::initializer_list<const char*>{"orders*.csv", nullptr, "Budget.xlsx", "ledger.xlsx"})
        gDB->Execute(QStringLiteral("INSERT INTO DsbSourceDoc(Mask) VALUES (?)"),
                     {mask ? QVariant(QString::fromLatin1(mask)) : QVariant()});
    frmDrillback dialog;
    dialog.SourceID = 0;  // accepted
    dialog.SheetName = QStringLiteral("Data");
    dialog.Form_Activate();
    EXPECT_FALSE(dialog.IsUnloaded());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Drillback Properties"));
    EXPECT_EQ(ComboTexts(&dialog, "cmbSourceDoc"),
              (QStringList{QStringLiteral("Budget.xlsx"), QStringLiteral("ledger.xlsx"),
                           QStringLiteral("orders*.csv")}));
    // Nothing is chosen at first.
    EXPECT_EQ(Combo(&dialog, "cmbSourceDoc")->currentIndex(), -1);
    // Shown so that focusWidget can report the combo.
    dialog.show();
    Press(&dialog, "cmdOK");
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{QStringLiteral("No document source selected.")});
    EXPECT_EQ(dialog.focusWidget(), Combo(&dialog, "cmbSourceDoc"));
    EXPECT_FALSE(dialog.IsUnloaded());
    // Entry 1 of the sorted list is ledger.xlsx, the fourth row inserted, so SourceDocID becomes
    // 4.
    Combo(&dialog, "cmbSourceDoc")->setCurrentIndex(1);
    Press(&dialog, "cmdOK");
    EXPECT_EQ(dialog.SourceDocID, 4);
    EXPECT_TRUE(dialog.IsUnloaded());
}

TEST_F(PanelDialogTest, DrillbackRefusesItsArguments) {
    {
        frmDrillback dialog;
        // -1 is refused with a box, and the dialog unloads.
        dialog.SourceID = -1;
        dialog.SheetName = QStringLiteral("Data");
        dialog.Show();
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Invalid Source ID.")});
    }
    PromptScript::Reset();
    {
        frmDrillback dialog;
        // A SheetName left empty is refused with an exclamation box.
        dialog.SourceID = 3;
        dialog.Show();
        EXPECT_TRUE(dialog.IsUnloaded());
        EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Invalid Sheet name.")});
        EXPECT_EQ(PromptScript::Record()[0].style, vbExclamation);
    }
    PromptScript::Reset();
    {
        // An empty table: an empty list, and OK asks for a choice.
        frmDrillback dialog;
        // This test inserted no DsbSourceDoc rows, so the list is empty.
        dialog.SourceID = 3;
        dialog.SheetName = QStringLiteral("Data");
        dialog.Form_Activate();
        EXPECT_EQ(Combo(&dialog, "cmbSourceDoc")->count(), 0);
        Press(&dialog, "cmdOK");
        EXPECT_EQ(PromptScript::Messages(),
                  QStringList{QStringLiteral("No document source selected.")});
    }
}

TEST_F(PanelDialogTest, PanelMenuOpensTheDialogsOfTheActivePanel) {
    // A real main window with one stored dashboard that holds one panel on Sales.xlsx.
    const int32_t mine = AddDashboard(QStringLiteral("Mine"));
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    AddPanel(mine, source, QStringLiteral("Sales"));
    StartWindow();
    ASSERT_EQ(Window()->PanelWindows().size(), 1u);
    frmPanel* panel = Window()->PanelWindows().front();
    // Clears any boxes from start-up, so only the menu items' dialogs are counted.
    PromptScript::Reset();
    // Each panel menu item opens its own dialog for the active panel, here the only one.
    const std::pair<const char*, const char*> items[] = {{"mnuPanelCaption", "frmCaption"},
                                                         {"mnuPanelRange", "frmRangeRelative"},
                                                         {"mnuPanelProperties", "frmPanelProperties"}};
    for (const auto& [item, dialog] : items) {
        SCOPED_TRACE(item);
        // Cleared before each item, so the check shows that this item set it.
        panel->IsDirty = false;
        PromptScript::Reset();
        Click(item);
        EXPECT_EQ(DialogsShown(), QStringList{QString::fromLatin1(dialog)});
        EXPECT_TRUE(panel->IsDirty);
        // The window is not left busy after the dialog returns.
        EXPECT_FALSE(Window()->IsBusy());
    }
}
