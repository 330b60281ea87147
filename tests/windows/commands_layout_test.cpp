// Layout mode on real windows: the menus and marks, align and same size against the reference
// panel, and the arrangement commands.

#include "WindowTestSupport.h"

#include <QApplication>

// Runs layout mode and the arrangement commands on a real main window holding one dashboard,
// "Sales", with four range panels on the copied Sales.xlsx. After start-up each panel is moved to
// a known rectangle in twips. EnterLayout activates the reference panel's subwindow before it
// toggles layout mode, so that panel becomes the reference, and then left-clicks the other panels
// to mark them. Panels are found by the caption in their stored record. Each check compares a
// window's geometry, read by Geometry, with the fields of its record, read by Record, along with
// marks, titles, menu states and the dashboard's dirty flag.
class LayoutModeTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The source row has to exist before the panels, because their rows name its ID. Every
        // panel is stored at (0, 0) and only gets its real place below.
        const int32_t source = AddSource(InFolder(QStringLiteral("Sales.xlsx")));
        id_ = AddDashboard(QStringLiteral("Sales"));
        for (const char* caption : {"Base", "Wide", "Small", "Idle"})
            AddPanel(id_, source, QString::fromLatin1(caption));
        StartWindow();
        // Checked before placing, because Panel returns nullptr for a caption that has no window.
        ASSERT_EQ(Window()->PanelWindows().size(), 4u);
        // Base spans left 1500 to right 4500 and top 750 to bottom 2250. The align and same-size
        // checks work out their expected numbers from these edges.
        Place("Base", 1500, 750, 3000, 1500);
        Place("Wide", 6000, 3000, 4500, 2250);
        Place("Small", 300, 4500, 1500, 900);
        Place("Idle", 7500, 6000, 2400, 1200);
    }
    // Matches on the record's caption rather than on the window title, because layout mode puts
    // marks in front of titles. Returns nullptr when no panel carries the caption.
    frmPanel* Panel(const char* caption) const {
        for (frmPanel* panel : Window()->PanelWindows())
            if (gWorkspace->Panels(panel->Index)->Caption == QLatin1String(caption))
                return panel;
        return nullptr;
    }
    clsWorkspacePanel* Record(const char* caption) const {
        // A panel window's Index points to its record in gWorkspace, which is where the layout
        // commands write pLeft, pTop, pWidth and pHeight.
        return gWorkspace->Panels(Panel(caption)->Index);
    }
    void Place(const char* caption, int32_t left, int32_t top, int32_t width, int32_t height) {
        frmPanel* panel = Panel(caption);
        // Uses the panel's own Move and Resize, so the values are in the same units that Geometry
        // reads back.
        panel->Move(left, top);
        panel->Resize(width, height);
    }
    // Layout mode with `base` as the reference and `marked` marked as the user marks them.
    void EnterLayout(const char* base, std::initializer_list<const char*> marked) {
        // Whichever subwindow is active when layout mode starts becomes the reference, and it is
        // marked as well, as the first test checks for Wide.
        Window()->mdiArea()->setActiveSubWindow(Panel(base)->SubWindow());
        Click("mnuWorkspaceLayout");
        // A failing ASSERT here ends only this helper, not the test that called it.
        ASSERT_TRUE(Window()->EditMode);
        for (const char* caption : marked)
            LeftClick(caption);
    }
    void LeftClick(const char* caption) const {
        // The point (5, 5) lies inside the panel's picture, where a left click toggles the mark in
        // layout mode.
        Panel(caption)->picPanel_MouseDown(Qt::LeftButton, Qt::NoModifier, 5, 5);
    }
    QRect Geometry(const char* caption) const {
        frmPanel* p = Panel(caption);
        return QRect(p->Left(), p->Top(), p->Width(), p->Height());
    }
    int32_t id_ = 0;
};

TEST_F(LayoutModeTest, EnteringAndLeavingSwapsTheMenusAndClearsEveryMark) {
    auto* multi = Window()->findChild<QMenu*>(QStringLiteral("mnuMultiPanel"));
    auto* panelMenu = Window()->findChild<QMenu*>(QStringLiteral("mnuPanel"));
    EnterLayout("Wide", {"Small"});
    EXPECT_TRUE(Panel("Wide")->IsBase);
    EXPECT_TRUE(Panel("Wide")->IsMarked);
    EXPECT_FALSE(panelMenu->menuAction()->isVisible());
    EXPECT_TRUE(multi->menuAction()->isVisible());
    EXPECT_EQ(multi->title(), QStringLiteral("&Panel"));
    // Entering through one item checks all three layout items, so any of them can later be used to
    // leave the mode.
    for (const char* item : {"mnuWorkspaceLayout", "mnuPanelLayout", "mnuMultiLayout"})
        EXPECT_TRUE(Item(item)->isChecked()) << item;

    // Leaves through a different item from the one used to enter.
    Click("mnuMultiLayout");
    EXPECT_FALSE(Window()->EditMode);
    for (frmPanel* panel : Window()->PanelWindows()) {
        EXPECT_FALSE(panel->IsBase);
        EXPECT_FALSE(panel->IsMarked);
    }
    EXPECT_TRUE(panelMenu->menuAction()->isVisible());
    EXPECT_FALSE(multi->menuAction()->isVisible());
    for (const char* item : {"mnuWorkspaceLayout", "mnuPanelLayout", "mnuMultiLayout"})
        EXPECT_FALSE(Item(item)->isChecked()) << item;
    // Leaving forgets the reference: align has nothing to align to.
    Panel("Small")->IsMarked = true;
    // With no reference left, align left keeps Small at its placed left edge of 300, and the
    // dashboard stays clean.
    Click("mnuAlignLeft");
    EXPECT_EQ(Geometry("Small").left(), 300);
    EXPECT_FALSE(Window()->IsDashboardDirty());
}

TEST_F(LayoutModeTest, ClicksMarkPanelsAndTheTitlesShowIt) {
    EnterLayout("Base", {"Wide"});
    // The reference shows one star, another marked panel shows two, and an unmarked panel shows
    // its plain caption.
    EXPECT_EQ(Panel("Base")->windowTitle(), QStringLiteral("*Base"));
    EXPECT_EQ(Panel("Wide")->windowTitle(), QStringLiteral("**Wide"));
    EXPECT_EQ(Panel("Small")->windowTitle(), QStringLiteral("Small"));
    LeftClick("Wide");
    EXPECT_FALSE(Panel("Wide")->IsMarked);
    EXPECT_EQ(Panel("Wide")->windowTitle(), QStringLiteral("Wide"));
    // The reference panel can't be unmarked.
    LeftClick("Base");
    EXPECT_TRUE(Panel("Base")->IsMarked);
    // A right click offers the Multi Panel menu.
    Panel("Small")->picPanel_MouseDown(Qt::RightButton, Qt::NoModifier, 5, 5);
    auto* multi = Window()->findChild<QMenu*>(QStringLiteral("mnuMultiPanel"));
    EXPECT_TRUE(multi->isVisible());
    // Hidden so that the popup opened by the right click does not stay open for the steps that
    // follow.
    multi->hide();
    LeftClick("Small");
    // Leaving layout mode removes every star from the titles.
    Click("mnuWorkspaceLayout");
    EXPECT_EQ(PanelTitles().filter(QStringLiteral("*")), QStringList());
    // Outside layout mode a left click marks nothing.
    LeftClick("Small");
    EXPECT_FALSE(Panel("Small")->IsMarked);
}

TEST_F(LayoutModeTest, AlignRightsAndBottomsUseEachWindowsOwnSize) {
    EnterLayout("Base", {"Wide", "Small"});
    const QRect base = Geometry("Base");
    const QRect idle = Geometry("Idle");
    Click("mnuAlignRight");
    // Align right sets each marked window's left edge to Base's right edge minus that window's own
    // width. That gives 4500 − 4500 = 0 for Wide and 4500 − 1500 = 3000 for Small.
    EXPECT_EQ(Geometry("Wide").left(), 1500 + 3000 - 4500);
    EXPECT_EQ(Geometry("Small").left(), 1500 + 3000 - 1500);
    // The stored record follows the window at once.
    EXPECT_EQ(Record("Wide")->pLeft, 0);
    EXPECT_EQ(Record("Small")->pLeft, 3000);
    EXPECT_TRUE(Window()->IsDashboardDirty());

    // The bottoms meet Base's bottom of 2250, so Wide (height 2250) goes to top 0 and Small
    // (height 900) goes to top 1350.
    Click("mnuAlignBottom");
    for (const char* caption : {"Wide", "Small"}) {
        const QRect g = Geometry(caption);
        EXPECT_EQ(g.top() + g.height(), 750 + 1500) << caption;
        EXPECT_EQ(Record(caption)->pTop, g.top()) << caption;
    }
    EXPECT_EQ(Geometry("Wide").top(), 0);
    EXPECT_EQ(Geometry("Small").top(), 1350);
    // Sizes stay, and neither the reference nor an unmarked window moves.
    EXPECT_EQ(Geometry("Wide").size(), QSize(4500, 2250));
    EXPECT_EQ(Geometry("Base"), base);
    EXPECT_EQ(Geometry("Idle"), idle);

    Click("mnuAlignLeft");
    Click("mnuAlignTop");
    // Left and then top together put Small on Base's top-left corner.
    EXPECT_EQ(Geometry("Small").topLeft(), QPoint(1500, 750));
    EXPECT_EQ(Record("Small")->pLeft, 1500);
    EXPECT_EQ(Record("Small")->pTop, 750);
}

TEST_F(LayoutModeTest, MakeSameSizeCropsAnAutosizePanel) {
    // Stored with ViewType 'A', which reads back as AutoSize.
    ASSERT_EQ(Record("Small")->ViewType, PanelView::AutoSize);
    EnterLayout("Base", {"Small"});
    const QRect idle = Geometry("Idle");
    // Small takes Base's 3000 by 1500 and switches to Crop, so it keeps that size instead of
    // fitting itself to the picture. Its top-left corner stays at (300, 4500).
    Click("mnuSameBoth");
    EXPECT_EQ(Record("Small")->ViewType, PanelView::Crop);
    EXPECT_EQ(Geometry("Small").size(), QSize(3000, 1500));
    EXPECT_EQ(Record("Small")->pWidth, 3000);
    EXPECT_EQ(Record("Small")->pHeight, 1500);
    EXPECT_EQ(Geometry("Small").topLeft(), QPoint(300, 4500));
    EXPECT_EQ(Geometry("Idle"), idle);
    EXPECT_EQ(Record("Idle")->ViewType, PanelView::AutoSize);
    EXPECT_EQ(Record("Base")->ViewType, PanelView::AutoSize);

    // Marks Wide as well, while Small stays marked. Same width alone leaves Wide's height at 2250.
    LeftClick("Wide");
    Click("mnuSameWidth");
    EXPECT_EQ(Geometry("Wide").size(), QSize(3000, 2250));
    EXPECT_EQ(Record("Wide")->pWidth, 3000);
    Click("mnuSameHeight");
    EXPECT_EQ(Geometry("Wide").size(), QSize(3000, 1500));
    EXPECT_EQ(Record("Wide")->pHeight, 1500);
}

TEST_F(LayoutModeTest, NothingMarkedChangesNothing) {
    // Only the reference is marked, and aligning or sizing it against itself leaves every window
    // where it was.
    EnterLayout("Base", {});
    std::vector<QRect> before;
    for (frmPanel* p : Window()->PanelWindows())
        before.emplace_back(p->Left(), p->Top(), p->Width(), p->Height());
    for (const char* item : {"mnuAlignLeft", "mnuAlignRight", "mnuAlignTop", "mnuAlignBottom",
                             "mnuSameWidth", "mnuSameHeight", "mnuSameBoth"})
        Click(item);
    // Compared index by index, which relies on PanelWindows listing the panels in the same order
    // both times.
    size_t i = 0;
    for (frmPanel* p : Window()->PanelWindows())
        EXPECT_EQ(QRect(p->Left(), p->Top(), p->Width(), p->Height()), before[i++]);
    EXPECT_FALSE(Window()->IsDashboardDirty());
    EXPECT_EQ(Record("Small")->ViewType, PanelView::AutoSize);
}

TEST_F(LayoutModeTest, ArrangementMovesWindowsButNotRecords) {
    const int32_t storedLeft = Record("Wide")->pLeft;
    // The dashboard area takes its real size once the window is on screen.
    Window()->show();
    QApplication::processEvents();
    // Cropped panels keep the size they are given; autosize ones fit themselves to the picture.
    for (frmPanel* p : Window()->PanelWindows())
        gWorkspace->Panels(p->Index)->ViewType = PanelView::Crop;
    // Tiling side by side gives each window the full viewport height at top 0, and the widths add
    // up to the viewport width.
    Click("mnuEditVertical");
    const QRect room = Window()->mdiArea()->viewport()->rect();
    int32_t widthSum = 0;
    for (frmPanel* p : Window()->PanelWindows()) {
        EXPECT_EQ(p->Frame()->y(), 0);
        EXPECT_EQ(p->Frame()->height(), room.height());
        widthSum += p->Frame()->width();
    }
    EXPECT_EQ(widthSum, room.width());
    Click("mnuEditHorizontal");
    for (frmPanel* p : Window()->PanelWindows())
        EXPECT_EQ(p->Frame()->width(), room.width());
    Click("mnuEditCascade");
    Click("mnuEditIcons");
    // Arranging moves only the windows: the stored left edge is unchanged and the dashboard is not
    // dirty.
    EXPECT_EQ(Record("Wide")->pLeft, storedLeft);
    EXPECT_FALSE(Window()->IsDashboardDirty());
}
