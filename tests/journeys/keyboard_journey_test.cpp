// The keys every Linux desktop program has taught its users, pressed as they press them: Ctrl+V
// pastes what was copied in Calc, Ctrl+Tab goes from panel to panel, Shift+F10 opens the
// active panel's pop-up, Delete deletes it after the question, Ctrl+S saves, F1 shows the help
// and Ctrl+Q ends the program. A panel pasted beyond the window's edge is reached with the
// dashboard's scroll bars.

#include "Journey.h"

TEST_F(Journey, KeysUsersPressAndScrollBarsThatReachEveryPanel) {
    ASSERT_TRUE(MakeWorkbooks());
    const QString sales = Work(QStringLiteral("Sales.xlsx"));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(StartCalc(sales));
    const QString ranges[] = {QStringLiteral("A1:D6"), QStringLiteral("A1:B3")};
    std::vector<QImage> pictures;
    for (const QString& range : ranges) {
        ASSERT_TRUE(CopyCells(QStringLiteral("$Data.") + range, QStringLiteral("Data.") + range));
        ASSERT_TRUE(desk_.Activate(desk_.Windows(QStringLiteral("^Sheetbeacon - Untitled$")).constFirst()));
        ASSERT_TRUE(desk_.Keys({QStringLiteral("ctrl+v")}));
        pictures.push_back(Render(sales, QStringLiteral("Data"), range));
        ASSERT_TRUE(WaitOnScreen(QStringLiteral("Ctrl+V pastes ") + range, pictures.back(), 60));
    }
    // Both lie at the dashboard's corner, the second over the first; Ctrl+Tab brings the first
    // forward, whole.
    ASSERT_TRUE(desk_.Keys({QStringLiteral("ctrl+Tab")}));
    ASSERT_TRUE(WaitOnScreen(QStringLiteral("Ctrl+Tab shows the first panel"), pictures[0], 30));

    // Shift+F10 opens the active panel's pop-up, as a right click on it does.
    const QImage before = desk_.Screen();
    ASSERT_TRUE(desk_.Keys({QStringLiteral("shift+F10")}));
    ASSERT_TRUE(Step(QStringLiteral("Shift+F10 opens the pop-up"), 30,
                     [&] { return journey::Difference(before, desk_.Screen()).height() > 200; }));
    Screenshot(QStringLiteral("shift-f10"));
    ASSERT_TRUE(desk_.Keys({QStringLiteral("Escape")}));

    // Delete asks first; Yes deletes the active panel.
    ASSERT_TRUE(desk_.Keys({QStringLiteral("Delete")}));
    ASSERT_TRUE(Answer(QStringLiteral("^Confirm Action$"), {QStringLiteral("alt+y")}));
    ASSERT_TRUE(Step(QStringLiteral("Delete deletes the panel"), 30,
                     [&] { return !journey::Find(desk_.Screen(), pictures[0]); }));

    // Right-clicked near the window's far corner and pasted there, the panel runs past the edge;
    // the scroll bars bring it in whole.
    ASSERT_TRUE(CopyCells(QStringLiteral("$Data.A1:D6"), QStringLiteral("Data.A1:D6")));
    ASSERT_TRUE(RightClickBackground(QPoint(880, 900)));
    ASSERT_TRUE(desk_.Keys({QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(Step(QStringLiteral("the far panel is pasted"), 60,
                     [&] { return journey::Find(desk_.Screen(), pictures[1], MainWindow()) &&
                                  !journey::Find(desk_.Screen(), pictures[0]); }));
    // The wheel over the dashboard, down (button 5) and to the right (button 7).
    desk_.Xdo({QStringLiteral("mousemove"), QString::number(MainWindow().x() + 500),
               QString::number(MainWindow().y() + 500)});
    for (int turn = 0; turn < 12 && !journey::Find(desk_.Screen(), pictures[0]); ++turn)
        desk_.Xdo({QStringLiteral("click"), QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("7")});
    ASSERT_TRUE(WaitOnScreen(QStringLiteral("the dashboard scrolls to the far panel"), pictures[0], 30));
    Screenshot(QStringLiteral("scrolled-to-far-panel"));

    // Ctrl+S names and saves the dashboard; F1 shows the help; Ctrl+Q ends without a question.
    ASSERT_TRUE(desk_.Activate(desk_.Windows(QStringLiteral("^Sheetbeacon - Untitled$")).constFirst()));
    ASSERT_TRUE(desk_.Keys({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(Answer(QStringLiteral("^Save [Dd]ashboard"), {QStringLiteral("Return")}, QStringLiteral("Keys")));
    ASSERT_TRUE(Step(QStringLiteral("Ctrl+S stores both panels"), 60,
                     [&] { return Number(QStringLiteral("SELECT COUNT(*) FROM DsbSavedPanel")) == 2; }));
    ASSERT_TRUE(desk_.Keys({QStringLiteral("F1")}));
    ASSERT_TRUE(Step(QStringLiteral("F1 shows the help"), 30,
                     [&] { return !desk_.Windows(QStringLiteral("^Sheetbeacon Help$")).isEmpty(); }));
    ASSERT_TRUE(desk_.Activate(desk_.Windows(QStringLiteral("^Sheetbeacon - Keys$")).constFirst()));
    ASSERT_TRUE(desk_.Keys({QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(ProgramEnds());
}
