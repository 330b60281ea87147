// The main window on real repositories: start, the dashboard list, the save question and the
// dashboard commands, with boxes and dialogs answered by script.

#include "WindowTestSupport.h"

#include "services/App.h"
#include "ui/modUtilsControls.h"
#include "services/modUtilsHelp.h"
#include "services/ProgramIcon.h"
#include "services/Twips.h"

#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {
// Expected text of the box shown for a panel whose source ID finds no source; the load-failure
// test expects it twice, once before each deletion question.
const QString kNoSource = QStringLiteral("Panel has no source defined.");
}

// A repository with no dashboards starts on a never-stored dashboard: ID 0, named Untitled, shown
// as the single list entry, with the Panel menu off and the tips dialog as the only dialog.
TEST_F(WindowTest, EmptyRepositoryStartsUntitledWithTheTips) {
    frmWorkspace* w = StartWindow();
    ASSERT_TRUE(gWorkspace);
    EXPECT_EQ(gWorkspace->ID, 0);
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Untitled"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Untitled"));
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(List()->currentIndex(), 0);
    EXPECT_FALSE(PanelMenuEnabled());
    EXPECT_EQ(DialogsShown(), QStringList{QStringLiteral("frmTip")});
    // A never-stored Untitled counts as changed even with no panels, which is why New and Exit
    // later ask the save question from it.
    EXPECT_TRUE(w->IsDashboardDirty());
    EXPECT_FALSE(w->IsBusy());
    // Later activations start nothing again.
    w->Form_Activate();
    // Still one dialog and one entry after the second activation, so starting is guarded to run
    // once.
    EXPECT_EQ(DialogsShown().size(), 1);
    EXPECT_EQ(ListTexts().size(), 1);
}

// Two dashboards with panels: the one opened at start must be the most recent, and its panels must
// come up as windows at their stored positions.
TEST_F(WindowTest, MostRecentDashboardOpensAtStartWithItsPanels) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    // The second argument sets recency: the entry given the smaller number (Recent, 5) is expected
    // first in the list and opened at start, ahead of Older at 300.
    const int32_t older = AddDashboard(QStringLiteral("Older"), 300);
    const int32_t recent = AddDashboard(QStringLiteral("Recent"), 5);
    AddPanel(older, source, QStringLiteral("Old panel"));
    AddPanel(recent, source, QStringLiteral("First"), 1500, 750);
    AddPanel(recent, source, QStringLiteral("Second"), 4500, 3000);
    // Taken two seconds back because the stamp is stored as text in whole seconds; comparing it
    // with an exact current time could otherwise fail by a fraction of a second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

    frmWorkspace* w = StartWindow();
    EXPECT_EQ(gWorkspace->ID, recent);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Recent"));
    // The list follows recency, not insertion order: Older was added first but is listed second.
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("Recent"), QStringLiteral("Older")}));
    // On failure the streamed names show which dialogs did appear.
    EXPECT_TRUE(DialogsShown().isEmpty()) << DialogsShown().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    EXPECT_TRUE(PanelMenuEnabled());
    EXPECT_FALSE(w->IsDashboardDirty());
    // Windows are made from the last record to the first; the first record's is active.
    ASSERT_EQ(w->PanelWindows().size(), 2u);
    EXPECT_EQ(PanelTitles(), (QStringList{QStringLiteral("Second"), QStringLiteral("First")}));
    // PanelWindows() holds windows in creation order, so the window for record 2 comes first and
    // record 1's second.
    EXPECT_EQ(w->PanelWindows()[0]->Index, 2);
    EXPECT_EQ(w->PanelWindows()[1]->Index, 1);
    ASSERT_TRUE(w->mdiArea()->activeSubWindow());
    EXPECT_EQ(w->mdiArea()->activeSubWindow()->widget(), w->PanelWindows()[1]);
    // Left and Top read back the values given to AddPanel, in the units the panel rows store.
    EXPECT_EQ(w->PanelWindows()[1]->Left(), 1500);
    EXPECT_EQ(w->PanelWindows()[1]->Top(), 750);
    EXPECT_EQ(w->PanelWindows()[0]->Left(), 4500);
    // Opening stamps the dashboard as the most recently used.
    const QDateTime stamped = QDateTime::fromString(
        TextOf(QStringLiteral("SELECT LastUpdated FROM DsbSavedWorkspace WHERE ID = ?"), {recent}),
        QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_GE(stamped, before);
}

// Choosing the dashboard that is already open must neither reload it nor ask the save question,
// even with a changed panel.
TEST_F(WindowTest, ChoosingTheOpenDashboardDoesNothing) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t id = AddDashboard(QStringLiteral("Sales"));
    AddPanel(id, source, QStringLiteral("Panel"));
    frmWorkspace* w = StartWindow();
    // The pointer is kept so identity can be compared afterwards: the same window object means
    // nothing was closed and reopened.
    frmPanel* before = w->PanelWindows().at(0);
    before->IsDirty = true;
    const QString stamp =
        TextOf(QStringLiteral("SELECT LastUpdated FROM DsbSavedWorkspace WHERE ID = ?"), {id});
    // Every row is set to a fixed old stamp so any restamp caused by the reselection below would
    // show up.
    gDB->Execute(QStringLiteral("UPDATE DsbSavedWorkspace SET LastUpdated = '2001-01-01 00:00:00'"));

    // Selected again from code, as the save paths do, and chosen again by the user.
    Combo_SelectByData(List(), id);
    List()->setCurrentIndex(ListIndexOf(id));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    ASSERT_EQ(w->PanelWindows().size(), 1u);
    EXPECT_EQ(w->PanelWindows()[0], before);
    // The flag survives, so no save or discard ran.
    EXPECT_TRUE(before->IsDirty);
    EXPECT_EQ(TextOf(QStringLiteral("SELECT LastUpdated FROM DsbSavedWorkspace")),
              QStringLiteral("2001-01-01 00:00:00"));
    // Guards the check above: the stamp written at start differed from the fixed value, so an
    // unchanged value proves no new stamp was written.
    EXPECT_NE(stamp, QStringLiteral("2001-01-01 00:00:00"));
}

// A changed Alpha and a choice of Beta: Cancel keeps Alpha open and reselects its entry, while No
// opens Beta without storing Alpha.
TEST_F(WindowTest, SaveQuestionCancelKeepsAndNoDiscards) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    // Alpha is given the smaller recency number, so it is the dashboard opened at start.
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    const int32_t b = AddDashboard(QStringLiteral("Beta"), 50);
    AddPanel(a, source, QStringLiteral("A panel"));
    AddPanel(b, source, QStringLiteral("B panel"));
    frmWorkspace* w = StartWindow();
    ASSERT_EQ(gWorkspace->ID, a);
    w->PanelWindows()[0]->IsDirty = true;

    // Cancel: the current dashboard stays, with its entry selected again.
    PromptScript::QueueMsgBox(vbCancel);
    Choose(b);
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Alpha?")});
    EXPECT_EQ(gWorkspace->ID, a);
    // The list does not stay on Beta after Cancel: the open dashboard's entry is selected again.
    EXPECT_EQ(List()->currentIndex(), ListIndexOf(a));
    EXPECT_EQ(PanelTitles(), QStringList{QStringLiteral("A panel")});
    EXPECT_TRUE(w->PanelWindows()[0]->IsDirty);

    // No: the chosen dashboard opens and nothing of Alpha is written.
    PromptScript::QueueMsgBox(vbNo);
    Choose(b);
    EXPECT_EQ(gWorkspace->ID, b);
    EXPECT_EQ(PanelTitles(), QStringList{QStringLiteral("B panel")});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Beta"));
    // After the switch the window is no longer busy, so the command's busy state was ended.
    EXPECT_FALSE(w->IsBusy());

    // No on an unsaved new dashboard drops its entry from the list.
    Click("mnuWorkspaceNew");
    EXPECT_TRUE(ListTexts().contains(QStringLiteral("Untitled")));
    PromptScript::QueueMsgBox(vbNo);
    Choose(a);
    EXPECT_EQ(gWorkspace->ID, a);
    EXPECT_FALSE(ListTexts().contains(QStringLiteral("Untitled")));
    // Back to Alpha and Beta only: answering No removed the unsaved Untitled entry instead of
    // leaving a dead one in the list.
    EXPECT_EQ(ListTexts().size(), 2);
}

// Yes on the save question must store the window moved since opening before Beta opens, so the
// saved Left and Top are the moved ones, not the 0, 0 given at creation.
TEST_F(WindowTest, SaveQuestionYesStoresTheMovedWindowsThenOpensTheChoice) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    const int32_t b = AddDashboard(QStringLiteral("Beta"), 50);
    const int32_t panel = AddPanel(a, source, QStringLiteral("A panel"), 0, 0);
    AddPanel(b, source, QStringLiteral("B panel"));
    frmWorkspace* w = StartWindow();
    // Only the window moves here; the stored row still holds 0, 0 until a save runs.
    w->PanelWindows()[0]->Move(3000, 1500);
    w->PanelWindows()[0]->IsDirty = true;

    PromptScript::QueueMsgBox(vbYes);
    Choose(b);
    EXPECT_EQ(gWorkspace->ID, b);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Left] FROM DsbSavedPanel WHERE ID = ?"), {panel}), 3000);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Top] FROM DsbSavedPanel WHERE ID = ?"), {panel}), 1500);
    EXPECT_EQ(List()->currentIndex(), ListIndexOf(b));
    // Beta was opened once: its stamp makes it the most recent entry.
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace ORDER BY LastUpdated DESC, ID DESC")),
              QStringLiteral("Beta"));
}

// A record added in memory and never stored has no window; answering No on Refresh must reload
// only the stored panels and leave the window state clean.
TEST_F(WindowTest, RefreshAfterAnUnsavedPanelAnsweredNoKeepsItsRecordWithoutWindow) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    AddPanel(a, source, QStringLiteral("One"));
    AddPanel(a, source, QStringLiteral("Two"));
    frmWorkspace* w = StartWindow();
    // A panel pasted and not yet stored: a record with ID 0 whose window marks itself changed.
    const int16_t added = gWorkspace->AddPanel();
    gWorkspace->Panels(added)->SourceID = source;
    w->PanelWindows()[0]->IsDirty = true;

    PromptScript::QueueMsgBox(vbNo);
    Click("mnuWorkspaceRefresh");
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Alpha?")});
    // Three records remain after the refresh, while only the two stored panels have windows.
    EXPECT_EQ(gWorkspace->NumPanels(), 3);
    EXPECT_EQ(w->PanelWindows().size(), 2u);
    EXPECT_EQ(PanelTitles(), (QStringList{QStringLiteral("Two"), QStringLiteral("One")}));
    EXPECT_FALSE(w->IsDashboardDirty());
    EXPECT_FALSE(w->IsBusy());
    // No override cursor is left, so any wait cursor set during the refresh was restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Cancel stops the refresh before any window is closed.
    frmPanel* kept = w->PanelWindows()[0];
    kept->IsDirty = true;
    PromptScript::QueueMsgBox(vbCancel);
    Click("mnuWorkspaceRefresh");
    EXPECT_EQ(w->PanelWindows()[0], kept);
}

// Save on a dashboard with ID 0 goes through the name dialog; once stored, Save writes in place
// without asking.
TEST_F(WindowTest, SaveOfANeverStoredDashboardAsksForAName) {
    frmWorkspace* w = StartWindow();
    // Clears the record of the tips dialog shown at start so DialogsShown() lists only what Save
    // does.
    PromptScript::Reset();

    // Save As cancelled: nothing is stored.
    Click("mnuWorkspaceSave");
    EXPECT_EQ(DialogsShown(), QStringList{QStringLiteral("frmSaveWorkspace")});
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 0);
    EXPECT_EQ(gWorkspace->ID, 0);

    // The queued answer makes the next frmSaveWorkspace return this name as if typed and
    // confirmed.
    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("Quarterly"));
    Click("mnuWorkspaceSave");
    EXPECT_GT(gWorkspace->ID, 0);
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace WHERE ID = ?"), {gWorkspace->ID}),
              QStringLiteral("Quarterly"));
    // Saving replaces the Untitled entry with the stored name rather than adding a second entry.
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("Quarterly")});
    EXPECT_EQ(List()->currentIndex(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Quarterly"));
    EXPECT_FALSE(w->IsDashboardDirty());

    // A stored dashboard is saved in place, without a dialog.
    PromptScript::Reset();
    Click("mnuWorkspaceSave");
    EXPECT_TRUE(DialogsShown().isEmpty());
    // Still one row, so saving in place updated the existing dashboard instead of inserting
    // another.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 1);
}

// When Yes is answered but the name dialog is cancelled, the caller (Close, New) must stop, since
// no save took place.
TEST_F(WindowTest, QuerySaveChangesStopsTheCallerWhenTheSaveDidNotHappen) {
    // Closing with an unsaved dashboard, answering Yes and cancelling the name dialog.
    frmWorkspace* w = StartWindow();
    PromptScript::QueueMsgBox(vbYes);
    // close() returns false because the close event was refused.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(PromptScript::Messages().last(), QStringLiteral("Save changes to Untitled?"));
    EXPECT_TRUE(Window());
    EXPECT_TRUE(w->IsDashboardDirty());

    // New with Yes and a cancelled name: New does not run (it would list a second entry).
    PromptScript::Reset();
    PromptScript::QueueMsgBox(vbYes);
    Click("mnuWorkspaceNew");
    // New raised the save question and then the name dialog, and went no further.
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Untitled?")});
    EXPECT_EQ(DialogsShown(), QStringList{QStringLiteral("frmSaveWorkspace")});
    // New did not run: the list still holds the one Untitled entry and the dashboard is still
    // changed.
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("Untitled")});
    EXPECT_TRUE(w->IsDashboardDirty());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 0);
}

// A save that fails in the repository must stop both the switch to another dashboard and the
// window's close.
TEST_F(WindowTest, AFailedSaveStopsTheCloseAndTheOpen) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    const int32_t b = AddDashboard(QStringLiteral("Beta"), 50);
    AddPanel(a, source, QStringLiteral("A panel"));
    frmWorkspace* w = StartWindow();
    w->PanelWindows()[0]->IsDirty = true;
    // The repository can no longer store panels.
    gDB->Execute(QStringLiteral("DROP TABLE DsbSavedPanel"));

    PromptScript::QueueMsgBox(vbYes);
    Choose(b);
    EXPECT_EQ(gWorkspace->ID, a);
    // The failed save leaves Alpha open and reselects its entry, just as Cancel does.
    EXPECT_EQ(List()->currentIndex(), ListIndexOf(a));
    EXPECT_EQ(PanelTitles(), QStringList{QStringLiteral("A panel")});

    PromptScript::QueueMsgBox(vbYes);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(Window());
    // The change flag survives the failed save, so the work is still marked unsaved.
    EXPECT_TRUE(w->PanelWindows()[0]->IsDirty);
}

// Rename and Save As both write the current window positions; Save As writes them into the copy's
// rows and leaves the original rows as last stored.
TEST_F(WindowTest, RenameAndSaveAsStoreTheWindowPositions) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    const int32_t panel = AddPanel(a, source, QStringLiteral("Moved"), 0, 0);
    frmWorkspace* w = StartWindow();

    w->PanelWindows()[0]->Move(4500, 1500);
    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("Renamed"));
    Click("mnuWorkspaceRename");
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace WHERE ID = ?"), {a}),
              QStringLiteral("Renamed"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Left] FROM DsbSavedPanel WHERE ID = ?"), {panel}), 4500);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Top] FROM DsbSavedPanel WHERE ID = ?"), {panel}), 1500);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Renamed"));

    // Rename cancelled: nothing changes.
    Click("mnuWorkspaceRename");
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Renamed"));

    w->PanelWindows()[0]->Move(6000, 3000);
    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("Copy of it"));
    Click("mnuWorkspaceSaveAs");
    // Save As leaves the copy open, so the current ID is the new row's.
    const int32_t copy = gWorkspace->ID;
    EXPECT_NE(copy, a);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Left] FROM DsbSavedPanel WHERE WorkspaceID = ?"), {copy}), 6000);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Top] FROM DsbSavedPanel WHERE WorkspaceID = ?"), {copy}), 3000);
    // The dashboard that was open is left as it was stored.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT [Left] FROM DsbSavedPanel WHERE ID = ?"), {panel}), 4500);
    EXPECT_EQ(ListTexts().size(), 2);
    // The copy adds a second list entry and that entry is selected.
    EXPECT_EQ(List()->currentIndex(), ListIndexOf(copy));
}

// When Save As fails in the repository, the open dashboard must keep its own ID, its name and the
// row IDs of its panels rather than take on the half-made copy.
TEST_F(WindowTest, AFailedSaveAsLeavesTheDashboardTiedToItsRows) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    const int32_t panel = AddPanel(a, source, QStringLiteral("P"));
    StartWindow();
    gDB->Execute(QStringLiteral("DROP TABLE DsbSavedPanel"));
    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("Copy"));
    Click("mnuWorkspaceSaveAs");
    EXPECT_EQ(gWorkspace->ID, a);
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Alpha"));
    // The in-memory record still points at the original row, so a later save updates that row.
    EXPECT_EQ(gWorkspace->Panels(1)->ID, panel);
    // No workspace row for the copy remains after the failure.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 1);
}

// Delete asks first; with other dashboards left, the first entry opens; deleting the last one
// leaves a fresh Untitled and disables Delete until something is stored again.
TEST_F(WindowTest, DeletingDashboards) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    const int32_t b = AddDashboard(QStringLiteral("Beta"), 50);
    AddPanel(a, source, QStringLiteral("A panel"));
    AddPanel(b, source, QStringLiteral("B panel"));
    frmWorkspace* w = StartWindow();

    // No keeps everything.
    PromptScript::QueueMsgBox(vbNo);
    Click("mnuWorkspaceDelete");
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Are you sure you want to delete 'Alpha'?")});
    // Both rows remain after No.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 2);

    // With entries left the first of them opens.
    PromptScript::QueueMsgBox(vbYes);
    Click("mnuWorkspaceDelete");
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace WHERE ID = ?"), {a}), 0);
    // The dashboard's panel rows are removed along with its workspace row.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel WHERE WorkspaceID = ?"), {a}), 0);
    EXPECT_EQ(gWorkspace->ID, b);
    EXPECT_EQ(PanelTitles(), QStringList{QStringLiteral("B panel")});
    // Delete stays enabled while a stored dashboard is open.
    EXPECT_TRUE(Item("mnuWorkspaceDelete")->isEnabled());

    // The last one: Delete is disabled and a new dashboard starts, without a question.
    PromptScript::Reset();
    PromptScript::QueueMsgBox(vbYes);
    Click("mnuWorkspaceDelete");
    // Only the confirmation was shown: the empty Untitled that follows is opened without a save
    // question.
    EXPECT_EQ(PromptScript::Messages().size(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 0);
    EXPECT_FALSE(Item("mnuWorkspaceDelete")->isEnabled());
    EXPECT_EQ(gWorkspace->ID, 0);
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Untitled"));
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("Untitled")});
    EXPECT_TRUE(w->PanelWindows().empty());
    EXPECT_FALSE(PanelMenuEnabled());

    // Once a dashboard is stored again it can be deleted again.
    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("Fresh"));
    Click("mnuWorkspaceSave");
    // Saving gives the dashboard an ID again, and that turns Delete back on.
    EXPECT_TRUE(Item("mnuWorkspaceDelete")->isEnabled());
}

// When the repository refuses the delete, the list entry, the open dashboard, its panels and its
// unsaved change must all stay as they were.
TEST_F(WindowTest, ADashboardThatCouldNotBeDeletedStaysListedAndOpen) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    AddDashboard(QStringLiteral("Beta"), 50);
    AddPanel(a, source, QStringLiteral("A panel"));
    frmWorkspace* w = StartWindow();
    ASSERT_EQ(gWorkspace->ID, a);
    w->PanelWindows()[0]->IsDirty = true;
    // The trigger aborts every delete on the workspace table with the message 'kept', so the
    // repository refuses the delete.
    gDB->Execute(QStringLiteral("CREATE TRIGGER keep_dashboards BEFORE DELETE ON DsbSavedWorkspace "
                                "BEGIN SELECT RAISE(ABORT, 'kept'); END"));

    PromptScript::Reset();
    PromptScript::QueueMsgBox(vbYes);
    Click("mnuWorkspaceDelete");
    const QStringList shown = PromptScript::Messages();
    // Three boxes are expected: the confirmation, the repository error, then the program's own
    // failure notice; on a mismatch the joined texts are printed.
    ASSERT_EQ(shown.size(), 3) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Are you sure you want to delete 'Alpha'?"));
    // The repository's abort text reaches the user in the second box.
    EXPECT_TRUE(shown[1].contains(QStringLiteral("kept")));
    EXPECT_EQ(shown[2], QStringLiteral("Unable to delete 'Alpha'."));
    // Nothing went: the rows, the list entry, the open dashboard and its unsaved change.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel WHERE WorkspaceID = ?"), {a}), 1);
    EXPECT_EQ(ListTexts(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    EXPECT_EQ(List()->currentText(), QStringLiteral("Alpha"));
    EXPECT_EQ(gWorkspace->ID, a);
    EXPECT_EQ(gWorkspace->NumPanels(), 1);
    EXPECT_EQ(PanelTitles(), QStringList{QStringLiteral("A panel")});
    // The dashboard was not reopened: the same record count and the change flag survive.
    EXPECT_TRUE(w->PanelWindows()[0]->IsDirty);

    // Once the repository lets it go, the same command deletes it and Beta opens.
    gDB->Execute(QStringLiteral("DROP TRIGGER keep_dashboards"));
    PromptScript::QueueMsgBox(vbYes);
    Click("mnuWorkspaceDelete");
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedWorkspace")), 1);
    EXPECT_EQ(ListTexts(), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Beta"));
}

// Exit from a changed dashboard asks the save question; Cancel keeps the window and its panels,
// and No closes without writing.
TEST_F(WindowTest, CloseQuestion) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    AddPanel(a, source, QStringLiteral("A panel"));
    frmWorkspace* w = StartWindow();

    // Changed: Exit asks, and Cancel keeps the program running.
    w->PanelWindows()[0]->IsDirty = true;
    PromptScript::QueueMsgBox(vbCancel);
    Click("mnuWorkspaceExit");
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Alpha?")});
    // Runs any pending deleteLater so Window() would already report a window destroyed by the
    // cancelled Exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(Window());
    EXPECT_EQ(w->PanelWindows().size(), 1u);

    // No: the window closes and nothing is written.
    PromptScript::QueueMsgBox(vbNo);
    EXPECT_TRUE(w->close());
    // Flushes the deferred delete so the closed window is gone before Window() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window());
    // The one panel row is still there, so No wrote nothing and deleted nothing.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")), 1);
}

// With nothing changed, close succeeds without any box.
TEST_F(WindowTest, CloseWithoutChangesAsksNothing) {
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    (void)a;
    frmWorkspace* w = StartWindow();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window());
}

// The help window has no owner: left open after Exit it would keep the program running with
// no main window. It closes with the main window, and a cancelled Exit leaves it open.
TEST_F(WindowTest, ExitClosesTheHelpWindowToo) {
    // The help page and its settings file are copied beside the test repository so the help
    // contents command has something to open.
    for (const char* name : {"Sheetbeacon.html", "SheetbeaconHelp.INI"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(SB_SOURCE_DIR "/resources/") + QLatin1String(name),
                                InFolder(QLatin1String(name))));
    SetHelpFile();
    // Counts visible top-level widgets named frmHelp; each bool match adds 0 or 1 to the count.
    auto helpWindows = [] {
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown += w->objectName() == QLatin1String("frmHelp") && w->isVisible();
        return shown;
    };
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    (void)a;
    StartWindow();
    Click("mnuHelpContents");
    ASSERT_EQ(helpWindows(), 1);
    // New creates an unsaved Untitled, which makes the following Exit ask the save question.
    Click("mnuWorkspaceNew");  // a change, so Exit asks
    PromptScript::QueueMsgBox(vbCancel);
    Click("mnuWorkspaceExit");
    ASSERT_TRUE(Window());
    // The cancelled Exit left the help window open.
    EXPECT_EQ(helpWindows(), 1);

    PromptScript::QueueMsgBox(vbNo);
    Click("mnuWorkspaceExit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Window());
    // The completed Exit closed the help window along with the main window.
    EXPECT_EQ(helpWindows(), 0);
    // Clears the help path so later tests start without a help file.
    SetHelpFilePath(QString());
}

// Panel title bars (which publishing captures too) show the program's own icon, not the
// toolkit's logo; so do the main window and the dialogs.
TEST_F(WindowTest, WindowsCarryTheProgramsIcon) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    AddPanel(AddDashboard(QStringLiteral("Alpha")), source, QStringLiteral("A panel"));
    frmWorkspace* w = StartWindow();
    ASSERT_EQ(w->PanelWindows().size(), 1u);
    // The program icon and the style's title-bar icon are rendered at 16 by 16 so the images can
    // be compared pixel for pixel.
    const QImage own = ProgramIcon().pixmap(16, 16).toImage();
    const QImage logo = w->style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16).toImage();
    // A null image would compare equal to any other null image and make the checks below
    // meaningless.
    ASSERT_FALSE(own.isNull());
    EXPECT_NE(own, logo);
    EXPECT_EQ(w->windowIcon().pixmap(16, 16).toImage(), own);
    // The panel's frame is the window that carries the title bar, so its icon is checked too.
    QWidget* frame = w->PanelWindows()[0]->Frame();
    EXPECT_EQ(frame->windowIcon().pixmap(16, 16).toImage(), own);

    // In the painted title bar: the beacon's amber is there.
    frame->resize(320, 200);
    const QImage painted = frame->grab().toImage();
    // Only rows within the style's title bar height are scanned.
    const int titleHeight = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    bool beacon = false;
    // Both loops stop at the first pixel that falls within the colour range.
    for (int y = 0; y < titleHeight && !beacon; ++y)
        for (int x = 0; x < painted.width() / 2 && !beacon; ++x) {
            const QColor c = painted.pixelColor(x, y);
            beacon = c.red() > 230 && c.green() > 150 && c.green() < 200 && c.blue() < 60;
        }
    EXPECT_TRUE(beacon);
}

// A stored dashboard with an empty name shows no name in the title, and saving it stores the name
// Untitled.
TEST_F(WindowTest, ADashboardWithoutANameIsSavedAsUntitled) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t id = AddDashboard(QString(""));
    AddPanel(id, source, QStringLiteral("P"));
    frmWorkspace* w = StartWindow();
    EXPECT_EQ(gWorkspace->ID, id);
    // With an empty name the title has no " - " suffix.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon"));
    w->PanelWindows()[0]->IsDirty = true;

    PromptScript::QueueMsgBox(vbYes);
    EXPECT_TRUE(w->close());
    // The save question already uses Untitled for the nameless dashboard.
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Untitled?")});
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace WHERE ID = ?"), {id}),
              QStringLiteral("Untitled"));
}

// Panels that cannot be loaded each raise the no-source notice and then a question; Yes deletes
// the panel's row, No keeps it, and the good panel still opens.
TEST_F(WindowTest, PanelsThatCannotLoadAreOfferedForDeletion) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    // Panels are listed by source: the broken ones (source 0 and a missing 999) come first.
    const int32_t lost = AddPanel(a, 0, QStringLiteral("Lost"));
    const int32_t good = AddPanel(a, source, QStringLiteral("Good"));
    const int32_t gone = AddPanel(a, 999, QStringLiteral("Gone"));

    // Loaded last to first: "Gone" asked first (keep it), then "Lost" (delete it).
    PromptScript::QueueMsgBox(vbOK);
    PromptScript::QueueMsgBox(vbNo);
    PromptScript::QueueMsgBox(vbOK);
    PromptScript::QueueMsgBox(vbYes);
    frmWorkspace* w = StartWindow();
    EXPECT_EQ(PromptScript::Messages(),
              (QStringList{kNoSource,
                           QStringLiteral("Unable to load panel with caption 'Gone'\nDelete this "
                                          "panel from dashboard?"),
                           kNoSource,
                           QStringLiteral("Unable to load panel with caption 'Lost'\nDelete this "
                                          "panel from dashboard?")}));
    EXPECT_EQ(gWorkspace->ID, a);
    // Lost's row was deleted after Yes; Gone's row was kept after No.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel WHERE ID = ?"), {lost}), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel WHERE ID = ?"), {gone}), 1);
    // The record list closed up; the one window left points at its record's new position.
    ASSERT_EQ(gWorkspace->NumPanels(), 2);
    ASSERT_EQ(w->PanelWindows().size(), 1u);
    frmPanel* shown = w->PanelWindows()[0];
    // The window's Index finds Good's record at its new position after the list closed up.
    EXPECT_EQ(gWorkspace->Panels(shown->Index)->ID, good);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Good"));
    EXPECT_TRUE(PanelMenuEnabled());
    // No wait cursor is left behind after the failed loads.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Open with a cancelled dialog changes nothing; with a queued ID it opens that dashboard and ends
// the busy state.
TEST_F(WindowTest, OpenCommandOpensTheChosenDashboard) {
    const int32_t a = AddDashboard(QStringLiteral("Alpha"), 5);
    const int32_t b = AddDashboard(QStringLiteral("Beta"), 50);
    frmWorkspace* w = StartWindow();
    ASSERT_EQ(gWorkspace->ID, a);

    // No answer is queued, so the open dialog ends cancelled.
    Click("mnuWorkspaceOpen");  // cancelled
    EXPECT_EQ(gWorkspace->ID, a);
    // The queued answer is the ID of the dashboard to open.
    PromptScript::QueueDialog(QStringLiteral("frmOpenWorkspace"), b);
    Click("mnuWorkspaceOpen");
    EXPECT_EQ(gWorkspace->ID, b);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - Beta"));
    EXPECT_EQ(DialogsShown(),
              (QStringList{QStringLiteral("frmOpenWorkspace"), QStringLiteral("frmOpenWorkspace")}));
    EXPECT_FALSE(w->IsBusy());
}

// Dropping the source table makes the repository unusable: the first activation must report it and
// end the window.
TEST_F(WindowTest, AnUnusableRepositoryEndsTheWindowAtFirstActivation) {
    gDB->Execute(QStringLiteral("DROP TABLE DsbPanelSource"));
    StartWindow();
    // Runs the deferred delete so the ended window has been destroyed before Window() is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(PromptScript::Messages().contains(
        QStringLiteral("Sheetbeacon was unable to use its database. Please contact your "
                       "administrator to correct the problem.")));
    EXPECT_FALSE(Window());
}

// Five hundred dashboards with recency numbers rising by 3 must list in that order, with the most
// recent opened.
TEST_F(WindowTest, FiveHundredDashboardsAreListedMostRecentFirst) {
    {
        // All 500 rows are written inside one transaction and stored by a single commit.
        db::Transaction rows(*gDB);
        for (int i = 0; i < 500; ++i)
            AddDashboard(QStringLiteral("Dashboard %1").arg(i), 10 + 3 * i);
        rows.Commit();
    }
    StartWindow();
    ASSERT_EQ(List()->count(), 500);
    EXPECT_EQ(List()->itemText(0), QStringLiteral("Dashboard 0"));
    EXPECT_EQ(List()->itemText(499), QStringLiteral("Dashboard 499"));
    // Each position is checked, not only the ends, so a single swapped entry would fail.
    for (int i = 1; i < 500; ++i)
        ASSERT_EQ(List()->itemText(i), QStringLiteral("Dashboard %1").arg(i));
    EXPECT_EQ(gWorkspace->Name, QStringLiteral("Dashboard 0"));
}

// Long, quoted and non-Latin names must show unchanged in the list and title, and a name with
// apostrophes must survive a rename into the repository.
TEST_F(WindowTest, UnusualNamesRoundTripThroughTheList) {
    // A name 255 characters long.
    const QString longName(255, QLatin1Char('n'));
    const QString quoted = QStringLiteral("Ann's \"best\" dashboard");
    const QString foreign = QStringLiteral("Übersicht – 売上 ✓");
    AddDashboard(longName, 30);
    AddDashboard(quoted, 20);
    const int32_t f = AddDashboard(foreign, 10);
    frmWorkspace* w = StartWindow();
    // Listed by recency: foreign at 10, quoted at 20, longName at 30.
    EXPECT_EQ(ListTexts(), (QStringList{foreign, quoted, longName}));
    EXPECT_EQ(gWorkspace->ID, f);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sheetbeacon - ") + foreign);

    PromptScript::QueueDialog(QStringLiteral("frmSaveWorkspace"), QStringLiteral("O'Neil's ✓"));
    Click("mnuWorkspaceRename");
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace WHERE ID = ?"), {f}),
              QStringLiteral("O'Neil's ✓"));
    // The list entry shows the new name after the rename as well as the stored row.
    EXPECT_EQ(List()->currentText(), QStringLiteral("O'Neil's ✓"));
}

// Pins every menu's items, captions, visibility and shortcuts, the menu bar order, the toolbar
// tips, the refresh timer and the layout item's behaviour without a panel.
TEST_F(WindowTest, MenusToolbarAndDashboardList) {
    frmWorkspace* w = StartWindow();
    // One menu by object name and its expected items in order.
    struct Row {
        const char* menu;
        // Control, caption with its access key, shown at start, shortcut key.
        std::vector<std::tuple<const char*, const char*, bool, const char*>> items;
    };
    // A caption of "-" marks a separator.
    const std::vector<Row> rows = {
        {"mnuWorkspace",
         {{"mnuWorkspaceNew", "&New", true, "Ctrl+N"},
          {"mnuWorkspaceOpen", "&Open...", true, "Ctrl+O"},
          {"mnuWorkspaceSpace1", "-", true, ""},
          {"mnuWorkspaceRename", "&Rename", true, ""},
          {"mnuWorkspaceSave", "&Save", true, "Ctrl+S"},
          {"mnuWorkspaceSaveAs", "Save &As...", true, "Ctrl+Shift+S"},
          {"mnuWorkspacePublish", "&Publish...", true, ""},
          {"mnuWorkspaceSpace2", "-", true, ""},
          {"mnuWorkspaceRefresh", "Re&fresh", true, "F5"},
          {"mnuWorkspaceDelete", "&Delete", true, ""},
          {"mnuWorkspaceSpace3", "-", true, ""},
          {"mnuWorkspacePaste", "Pas&te", true, "Ctrl+V"},
          {"mnuWorkspacePasteCustom", "Paste &Custom", false, ""},
          {"mnuWorkspaceLayout", "&Layout Mode", true, ""},
          {"mnuWorkspaceSpace4", "-", true, ""},
          {"mnuWorkspaceSwitchRepository", "Switch Pro&ject...", false, ""},
          {"mnuWorkspaceExit", "E&xit", true, "Ctrl+Q"}}},
        {"mnuEdit",
         {{"mnuEditHorizontal", "Tile &Horizontally", true, ""},
          {"mnuEditVertical", "Tile &Vertically", true, ""},
          {"mnuEditCascade", "&Cascade", true, ""},
          {"mnuEditIcons", "Arrange &Icons", true, ""}}},
        {"mnuPanel",
         {{"mnuPanelPicture", "Load P&icture", false, ""},
          {"mnuPanelPaste", "&Paste", true, ""},
          {"mnuPanelPasteCustom", "Paste Cus&tom", false, ""},
          {"mnuPanelSpacer1", "-", true, ""},
          {"mnuPanelExcel", "Open E&xcel File", true, ""},
          {"mnuPanelCustomExcel", "&View Personalized File", false, ""},
          {"mnuPanelDrillback", "View Data Sourc&e", false, ""},
          {"mnuPanelDrillbackProperties", "De&fine Data Source...", false, ""},
          {"mnuPanelSpace1", "-", true, ""},
          {"mnuPanelCaption", "&Caption...", true, ""},
          {"mnuPanelRange", "&Range Location...", true, ""},
          {"mnuPanelProperties", "File &Updates...", true, ""},
          {"mnuPanelRawFile", "Ra&w File...", false, ""},
          {"mnuPanelSpace2", "-", true, ""},
          {"mnuPanelRefresh", "Refres&h", true, ""},
          {"mnuPanelDelete", "&Delete", true, "Del"},
          {"mnuPanelSpace3", "-", true, ""},
          {"mnuPanelLayout", "&Layout Mode", true, ""},
          {"mnuPanelAutosize", "&Autosize", true, ""},
          {"mnuPanelZoomToFit", "&Zoom to Fit", true, ""},
          {"mnuPanelCrop", "Cr&op", true, ""},
          {"mnuPanelSpace4", "-", true, ""},
          {"mnuPanelCopy", "Cop&y...", true, ""},
          {"mnuPanelMove", "&Move...", true, ""}}},
        {"mnuMultiPanel",
         {{"mnuMultiLayout", "&Layout Mode", true, ""},
          {"mnuMultiAlign", "&Align", true, ""},
          {"mnuSameSize", "Make Same &Size", true, ""}}},
        {"mnuMultiAlign",
         {{"mnuAlignLeft", "&Lefts", true, ""},
          {"mnuAlignRight", "&Rights", true, ""},
          {"mnuMultiAlignSpace", "-", true, ""},
          {"mnuAlignTop", "&Tops", true, ""},
          {"mnuAlignBottom", "&Bottoms", true, ""}}},
        {"mnuSameSize",
         {{"mnuSameWidth", "&Width", true, ""}, {"mnuSameHeight", "&Height", true, ""}, {"mnuSameBoth", "&Both", true, ""}}},
        {"mnuTools",
         {{"mnuToolsOptions", "&Options", true, ""},
          {"mnuToolsImport", "&Import Dashboards...", true, ""},
          {"mnuToolsExport", "&Export Dashboards...", true, ""}}},
        {"mnuHelp",
         {{"mnuHelpContents", "&Contents...", true, "F1"},
          {"mnuHelpLearningGuide", "&Learning Guide...", true, ""},
          {"mnuHelpWeb", "Visit &Web Site...", true, ""},
          {"mnuHelpSpace", "-", true, ""},
          {"mnuHelpAbout", "&About Sheetbeacon...", true, ""}}},
    };
    for (const Row& row : rows) {
        const QMenu* menu = w->findChild<QMenu*>(QLatin1String(row.menu));
        ASSERT_TRUE(menu) << row.menu;
        const QList<QAction*> actions = menu->actions();
        // The item count is checked before indexing so a short menu fails here instead of reading
        // past the end.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(row.items.size())) << row.menu;
        for (size_t i = 0; i < row.items.size(); ++i) {
            const auto& [control, caption, shown, key] = row.items[i];
            const QAction* action = actions[static_cast<qsizetype>(i)];
            EXPECT_EQ(action->objectName(), QLatin1String(control)) << row.menu;
            // qstrcmp compares the C strings' contents, not their pointers.
            const bool separator = qstrcmp(caption, "-") == 0;
            // A separator carries no text: the style would draw it beside the line.
            EXPECT_EQ(action->text(), separator ? QString() : QString::fromUtf8(caption)) << control;
            EXPECT_EQ(action->isVisible(), shown) << control;
            EXPECT_EQ(action->isSeparator(), separator) << control;
            // toString() gives the portable key text, so "Save &As..." must read "Ctrl+Shift+S".
            EXPECT_EQ(action->shortcut().toString(), QLatin1String(key)) << control;
        }
        // The view types exclude each other: radio items.
        EXPECT_TRUE(Item("mnuPanelCrop")->actionGroup() && Item("mnuPanelCrop")->actionGroup()->isExclusive());
        // Every item of a menu has an access key of its own.
        QStringList keys;
        for (const QAction* action : actions)
            if (!action->isSeparator())
                keys << action->text().section(QLatin1Char('&'), 1).left(1).toLower();
        // An empty key means some item has no access key.
        EXPECT_FALSE(keys.contains(QString())) << row.menu;
        // A set of the keys as large as the list means no key repeats within this menu.
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << row.menu << ": " << keys.join(' ').toStdString();
    }
    // Menu bar order; the Edit and Multi Panel menus start hidden.
    QStringList bar;
    QStringList visible;
    // The menu bar's actions are its menus, read in order together with their visibility.
    for (QAction* action : w->menuBar()->actions()) {
        bar << action->objectName();
        if (action->isVisible())
            visible << action->objectName();
    }
    EXPECT_EQ(bar, (QStringList{"mnuWorkspace", "mnuEdit", "mnuPanel", "mnuMultiPanel", "mnuTools", "mnuHelp"}));
    EXPECT_EQ(visible, (QStringList{"mnuWorkspace", "mnuPanel", "mnuTools", "mnuHelp"}));
    // Commands whose dialogs are not there yet can't be chosen.
    for (const char* control : {"mnuWorkspacePasteCustom", "mnuPanelPasteCustom"})
        EXPECT_FALSE(Item(control)->isEnabled()) << control;
    for (const char* control : {"mnuWorkspacePaste", "mnuPanelPaste", "mnuToolsImport", "mnuToolsExport",
                                "mnuWorkspacePublish", "mnuToolsOptions"})
        EXPECT_TRUE(Item(control)->isEnabled()) << control;

    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"cmdWorkspaceNew", "New Dashboard"},   {"cmdWorkspaceSave", "Save Dashboard"},
        {"cmdWorkspaceRefresh", "Refresh Dashboard"}, {"cmdWorkspacePublish", "Publish to Excel"},
        {"cmdHelp", "Help"}};
    for (const auto& [control, tip] : buttons) {
        const QToolButton* button = w->findChild<QToolButton*>(QLatin1String(control));
        ASSERT_TRUE(button) << control;
        EXPECT_EQ(button->toolTip(), QLatin1String(tip));
    }
    EXPECT_EQ(List()->toolTip(), QStringLiteral("Open Workspace"));
    // The refresh timer is found by object name; its interval of 60000 ms is one minute.
    const QTimer* timer = w->findChild<QTimer*>(QStringLiteral("timerRefresh"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_FALSE(w->EditMode);
    // Without an active panel layout mode can't start: its item must not pretend it is on.
    Click("mnuWorkspaceLayout");
    EXPECT_FALSE(w->EditMode);
    EXPECT_FALSE(Item("mnuWorkspaceLayout")->isChecked());

    // The toolbar's New runs the menu's New: from the unsaved Untitled, the save question.
    PromptScript::Reset();
    PromptScript::QueueMsgBox(vbCancel);
    // Clicking the toolbar button raises the same save question as the menu's New; Cancel ends it.
    w->findChild<QToolButton*>(QStringLiteral("cmdWorkspaceNew"))->click();
    EXPECT_EQ(PromptScript::Messages(), QStringList{QStringLiteral("Save changes to Untitled?")});
}

// Only a right-button release on the workspace background sets the paste point, converted from
// pixels to twips, and it opens the Workspace menu at that point.
TEST_F(WindowTest, RightClickOnTheBackgroundRemembersThePastePoint) {
    frmWorkspace* w = StartWindow();
    EXPECT_EQ(w->PasteX(), 0);
    EXPECT_EQ(w->PasteY(), 0);
    QWidget* viewport = w->mdiArea()->viewport();
    QMouseEvent left(QEvent::MouseButtonRelease, QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)),
                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // A left-button release leaves the paste point at 0.
    QApplication::sendEvent(viewport, &left);
    EXPECT_EQ(w->PasteX(), 0);
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(40, 20), viewport->mapToGlobal(QPointF(40, 20)),
                      Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &right);
    // The point is stored in twips, converted from the 40, 20 pixel release.
    EXPECT_EQ(w->PasteX(), PixelsToTwipsX(40));
    EXPECT_EQ(w->PasteY(), PixelsToTwipsY(20));
    QMenu* menu = w->findChild<QMenu*>(QStringLiteral("mnuWorkspace"));
    EXPECT_TRUE(menu->isVisible());
    // Hidden so the popup does not stay open past the test.
    menu->hide();
}

// Busy states nest: ending an inner one leaves the window busy, and the window is idle only when
// the outer one ends.
TEST_F(WindowTest, BusyStatesNestAndEachPutsBackWhatItFound) {
    StartWindow();
    frmWorkspace* w = Window();
    ASSERT_FALSE(w->IsBusy());
    {
        // The busy state lasts as long as the object's scope.
        const frmWorkspace::BusyState command(w);
        {
            // A save run inside a command: its end leaves the command busy.
            const frmWorkspace::BusyState save(w);
            EXPECT_TRUE(w->IsBusy());
        }
        EXPECT_TRUE(w->IsBusy());
    }
    EXPECT_FALSE(w->IsBusy());
}

// The learning guide is only handed to the desktop once its file exists; About shows its dialog
// and leaves the window idle.
TEST_F(WindowTest, HelpMenuOpensTheGuideOnlyWhenItIsThere) {
    StartWindow();
    Click("mnuHelpLearningGuide");
    // No guide file exists yet, so no launch was requested.
    EXPECT_TRUE(DesktopLaunch::Requests().isEmpty());
    // The guide is looked for beside the repository, named after the program's executable.
    const QString guide = InFolder(App::EXEName() + QStringLiteral("_Learning_Guide.pdf"));
    // A file of PDF header text is enough to make the guide exist.
    testsupport::WriteText(guide, QStringLiteral("%PDF-1.4"));
    Click("mnuHelpLearningGuide");
    // The launch is recorded as "open " plus the path.
    EXPECT_EQ(DesktopLaunch::Requests(), QStringList{QStringLiteral("open ") + guide});

    PromptScript::Reset();
    Click("mnuHelpAbout");
    EXPECT_EQ(DialogsShown(), QStringList{QStringLiteral("frmAbout")});
    EXPECT_FALSE(Window()->IsBusy());
}

TEST_F(WindowTest, AGuideOrWebSiteNoApplicationWouldShowIsSaidSo) {
    StartWindow();
    const QString guide = InFolder(App::EXEName() + QStringLiteral("_Learning_Guide.pdf"));
    testsupport::WriteText(guide, QStringLiteral("%PDF-1.4"));
    // Makes every scripted launch report failure, and is set back before the checks so the failure
    // mode does not reach later tests.
    DesktopLaunch::SetScriptedResult(false);
    Click("mnuHelpLearningGuide");
    Click("mnuHelpWeb");
    DesktopLaunch::SetScriptedResult(true);
    ASSERT_EQ(DesktopLaunch::Requests().size(), 2);
    const QStringList shown = PromptScript::Messages();
    ASSERT_EQ(shown.size(), 2);
    // The failure notice names the guide's full path.
    EXPECT_EQ(shown[0], QStringLiteral("No application could be started to show ") + guide +
                            QLatin1Char('.'));
    // The web site launch fails the same way, and its notice names an http address.
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("No application could be started to show http")));
}

// Showing the window directly, without the test helper, must start the session on the first
// processed events and make the panel windows visible.
TEST_F(WindowTest, ShowingTheWindowStartsTheSession) {
    const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    AddPanel(a, source, QStringLiteral("Shown"), 1500, 1500);
    auto* w = new frmWorkspace;
    // The guard becomes null if the window deletes itself, so the delete at the end does nothing
    // in that case.
    QPointer<frmWorkspace> guard(w);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(gWorkspace->ID, a);
    ASSERT_EQ(w->PanelWindows().size(), 1u);
    EXPECT_TRUE(w->PanelWindows()[0]->isVisible());
    // An environment variable, when set, names a file for a picture of the window.
    if (const char* shot = std::getenv("SB_SCREENSHOT"))
        w->grab().save(QString::fromLocal8Bit(shot));
    delete guard.data();
}

// With scripting off, the real rename dialog runs; the window must be busy while it is up and idle
// after OK, with the new name stored.
TEST_F(WindowTest, RenameThroughTheRealDialogKeepsTheWindowBusyMeanwhile) {
    const int32_t a = AddDashboard(QStringLiteral("Alpha"));
    frmWorkspace* w = StartWindow();
    bool busyWhileOpen = false;
    QString dialogCaption;
    // The dialog runs for real here; the user types a name and presses OK.
    PromptScript::Disable();
    // A zero-delay timer fires inside the modal dialog's event loop, so it can inspect the window
    // and fill in the dialog while the dialog is open.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Without a modal dialog there is nothing to answer; the flags keep their defaults and the
        // checks below fail.
        if (!dialog)
            return;
        busyWhileOpen = w->IsBusy();
        dialogCaption = dialog->windowTitle();
        dialog->findChild<QLineEdit*>(QStringLiteral("txtName"))->setText(QStringLiteral("Beta"));
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    Click("mnuWorkspaceRename");
    // Scripting is turned back on for the rest of the suite.
    PromptScript::Enable();
    EXPECT_TRUE(busyWhileOpen);
    EXPECT_EQ(dialogCaption, QStringLiteral("Rename dashboard"));
    EXPECT_FALSE(w->IsBusy());
    EXPECT_EQ(TextOf(QStringLiteral("SELECT Name FROM DsbSavedWorkspace WHERE ID = ?"), {a}),
              QStringLiteral("Beta"));
}
