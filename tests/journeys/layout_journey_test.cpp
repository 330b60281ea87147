// A dashboard's layout is never lost without a word: a panel dragged elsewhere makes Exit ask
// to save, and after a restart the panel is where the user put it; a panel's close box asks
// as Panel > Delete does, and the panel is deleted or stays as it was.

#include "Journey.h"

TEST_F(Journey, AMovedPanelIsKeptAndAClosedOneIsAskedAbout) {
    ASSERT_TRUE(MakeWorkbooks());
    const QString sales = Work(QStringLiteral("Sales.xlsx"));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartCalc(sales));
    ASSERT_TRUE(CopyCells(QStringLiteral("$Data.A1:D6"), QStringLiteral("Data.A1:D6")));
    ASSERT_TRUE(Paste());
    const QImage picture = Render(sales, QStringLiteral("Data"), QStringLiteral("A1:D6"));
    const auto pasted = WaitOnScreen(QStringLiteral("the pasted panel"), picture);
    ASSERT_TRUE(pasted);
    ASSERT_TRUE(SaveDashboard(QStringLiteral("Layout")));
    ASSERT_TRUE(Step(QStringLiteral("the panel is stored"), 60,
                     [&] { return Number(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")) == 1; }));
    const qint64 storedLeft = Number(QStringLiteral("SELECT [Left] FROM DsbSavedPanel"));
    const qint64 storedTop = Number(QStringLiteral("SELECT [Top] FROM DsbSavedPanel"));

    // Dragged by its title bar, just above the picture, 240 pixels right and 160 down.
    const QPoint grip(pasted->center().x(), pasted->top() - 8);
    const QPoint by(240, 160);
    const QPoint inWindow = pasted->topLeft() - MainWindow().topLeft();
    ASSERT_TRUE(desk_.Drag(grip, grip + by));
    ASSERT_TRUE(Step(QStringLiteral("the panel shows where it was dragged"), 30, [&] {
        const auto at = journey::Find(desk_.Screen(), picture);
        return at && *at == pasted->topLeft() + by;
    }));
    Screenshot(QStringLiteral("moved"));

    // Dashboard > Exit (the last item) asks, as for any change; Yes saves and ends.
    ASSERT_TRUE(Menu(QStringLiteral("d"), {QStringLiteral("Up")}));
    ASSERT_TRUE(Answer(QStringLiteral("^Sheetbeacon$"), {QStringLiteral("Return")}));
    ASSERT_TRUE(ProgramEnds());
    EXPECT_EQ(Number(QStringLiteral("SELECT [Left] FROM DsbSavedPanel")), storedLeft + by.x() * kTwipsPerPixel);
    EXPECT_EQ(Number(QStringLiteral("SELECT [Top] FROM DsbSavedPanel")), storedTop + by.y() * kTwipsPerPixel);

    // Started again, the panel is where the user put it in the dashboard area.
    ASSERT_TRUE(RestartProgram(QStringLiteral("^Sheetbeacon - Layout$")));
    const auto reopened = WaitOnScreen(QStringLiteral("the panel after the restart"), picture);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->topLeft() - MainWindow().topLeft(), inWindow + by) << "placed elsewhere in the main window";

    // The close box, at the right end of the title bar, asks as Panel > Delete does. No keeps
    // the panel as it is.
    const QPoint closeBox(reopened->right() - 6, reopened->top() - 11);
    ASSERT_TRUE(desk_.Click(closeBox));
    ASSERT_TRUE(Answer(QStringLiteral("^Confirm Action$"), {QStringLiteral("alt+n")}));
    ASSERT_TRUE(Step(QStringLiteral("the question closes"), 30,
                     [&] { return desk_.Windows(QStringLiteral("^Confirm Action$")).isEmpty(); }));
    Screenshot(QStringLiteral("close-box-declined"));
    EXPECT_TRUE(journey::Find(desk_.Screen(), picture)) << "the panel went though the user said No";
    EXPECT_EQ(Number(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")), 1);

    // Yes deletes it, from the dashboard and the repository. The pointer comes to the close box
    // anew, as a hand does.
    ASSERT_TRUE(desk_.Click(reopened->center()));
    ASSERT_TRUE(desk_.Click(closeBox));
    ASSERT_TRUE(Answer(QStringLiteral("^Confirm Action$"), {QStringLiteral("alt+y")}));
    ASSERT_TRUE(Step(QStringLiteral("the panel is deleted"), 30, [&] {
        return !journey::Find(desk_.Screen(), picture) && Number(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")) == 0;
    }));
    Screenshot(QStringLiteral("close-box-deleted"));
}
