/*
 * A dashboard panel: a window, normally inside an MDI frame, that shows a picture of a worksheet
 * range, of a chart or of a picture file, for the record gWorkspace->Panels(Index). A load finds
 * the source file, asking the user if it is gone, and then shows the cached picture or paints a
 * new one, either at once through the clipboard or as a thread-pool job that FinishPicture
 * completes later. Pasting registers the user's open workbook and paints the copied range or
 * chart. picTemp_ keeps the picture; three view types lay it out in picFrame_ and picPanel_.
 * IsLoad, IsDirty and resizing_ control when changes count and when layout runs.
 */
#include "windows/frmPanel.h"

#include "model/Globals.h"
#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "services/modUtilsExcel.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsMisc.h"
#include "ui/modUtilsPics.h"
#include "platform/workbook/CopyPicture.h"
#include "platform/workbook/RangePainter.h"
#include "platform/workbook/Waiting.h"
#include "windows/PictureBox.h"
#include "windows/TitleCentring.h"
#include "services/Twips.h"
#include "windows/frmCaption.h"
#include "windows/frmDrillback.h"
#include "windows/frmPanelProperties.h"
#include "windows/frmRangeRelative.h"
#include "windows/frmWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThreadPool>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

const QString kModule = QStringLiteral("frmPanel");

// Said when the saved workbook no longer holds what was copied from the open one.
QString ChangedNotSaved() {
    return QStringLiteral("The spreadsheet has been changed and not saved.\r\nYou cannot paste "
                          "from it at this time.\r\nPlease refer to help for more on this.");
}
// The number of picTempMulti_ slots; ShowPictureMulti numbers them from 1 up to this value.
constexpr int16_t kMultiSlots = 4;

// Conversions to 16-bit integers, as scroll bars and stored sizes take them: nearest, a half
// to the even neighbour, kept in range.
int16_t ToInt16(double value) {
    // For example, 2.5 gives 2, 3.5 gives 4 and 40000.0 gives 32767; NaN and infinities give 0.
    const double r = std::nearbyint(value);
    if (!std::isfinite(r))
        return 0;
    return static_cast<int16_t>(std::clamp(r, double(std::numeric_limits<int16_t>::min()),
                                           double(std::numeric_limits<int16_t>::max())));
}

int32_t ToInt32(double value) {
    const double r = std::nearbyint(value);
    if (!std::isfinite(r))
        return 0;
    return static_cast<int32_t>(std::clamp(r, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QImage ClipboardBitmap() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A null image when the clipboard holds no image; callers treat that as a failed copy.
    return data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
}

// A panel dialog for this window's record, modal; answered in place when tests script it.
template <typename Dialog>
void ShowPanelDialog(const QString& kind, frmPanel* owner, bool IsNew) {
    // The dialog lives inside the lambda: it is built, shown modally and destroyed within one
    // call, and the answer is whether it was accepted.
    AskCustom(kind, [owner, IsNew] {
        Dialog dialog(owner);
        dialog.Index = owner->Index;
        dialog.IsNew = IsNew;
        dialog.Show();
        return QVariant(dialog.result() == QDialog::Accepted);
    });
}

QString FolderOf(const QString& path) {
    QString folder;
    // The folder followed by a separator of the kind the path itself uses.
    SplitPath(path, &folder);
    return folder + GetPathSeparator(path);
}

}  // namespace

frmPanel::frmPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(kModule);
    setMinimumSize(1, 1);
    // Closing hides the window and keeps the object.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // picFrame_ is the viewport and picPanel_ the picture inside it, moved to scroll in crop view.
    // picTemp_ is hidden and keeps the picture as it was loaded; each view type copies from it.
    picFrame_ = new PictureBox(this);
    picFrame_->setObjectName(QStringLiteral("picFrame"));
    picPanel_ = new PictureBox(picFrame_);
    picPanel_->setObjectName(QStringLiteral("picPanel"));
    picTemp_ = new PictureBox(this);
    picTemp_->setObjectName(QStringLiteral("picTemp"));
    // With AutoSize, picTemp_ takes the size of whatever picture it is given.
    picTemp_->AutoSize = true;
    picTemp_->hide();
    picTempFrame_ = new PictureBox(this);
    picTempFrame_->setObjectName(QStringLiteral("picTempFrame"));
    picTempFrame_->hide();
    // Hidden slots inside the hidden picTempFrame_, filled one at a time by ShowPictureMulti.
    for (int16_t i = 0; i < kMultiSlots; ++i) {
        auto* slot = new PictureBox(picTempFrame_);
        slot->setObjectName(QStringLiteral("picTempMulti%1").arg(i));
        slot->AutoSize = true;
        slot->hide();
        picTempMulti_.push_back(slot);
    }
    VScroll1_ = new QScrollBar(Qt::Vertical, this);
    VScroll1_->setObjectName(QStringLiteral("VScroll1"));
    VScroll1_->hide();
    HScroll1_ = new QScrollBar(Qt::Horizontal, this);
    HScroll1_->setObjectName(QStringLiteral("HScroll1"));
    HScroll1_->hide();
    // The square where the two bars meet, in the window's colour: the picture must not show
    // through there.
    scrollCorner_ = new QWidget(this);
    scrollCorner_->setObjectName(QStringLiteral("ScrollCorner"));
    scrollCorner_->setAutoFillBackground(true);
    scrollCorner_->hide();
    lblCaption_ = new QLabel(this);
    lblCaption_->setObjectName(QStringLiteral("lblCaption"));
    lblCaption_->hide();

    // The scroll values move picPanel_ inside picFrame_; the signals are blocked while
    // SetScrollBars changes the ranges.
    connect(VScroll1_, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(HScroll1_, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
    // A click on the frame around the picture acts like a click on the picture.
    connect(picPanel_, &PictureBox::MouseDown, this, &frmPanel::picPanel_MouseDown);
    connect(picFrame_, &PictureBox::MouseDown, this, &frmPanel::picFrame_MouseDown);
    connect(picPanel_, &PictureBox::DblClick, this, &frmPanel::picPanel_DblClick);

    // Form_Load.
    IsDirty = false;
    IsMarked = false;
    IsBase = false;
}

// --- Placement -------------------------------------------------------------------------

QMdiSubWindow* frmPanel::SubWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

// Inside an MDI frame, the frame is what gets moved and sized; a panel standing alone is its own
// frame.
QWidget* frmPanel::Frame() const {
    if (QMdiSubWindow* sub = SubWindow())
        return sub;
    return const_cast<frmPanel*>(this);
}

namespace {
// How far the dashboard area is scrolled: a frame's place on the dashboard is where it shows
// plus this, so scrolling moves no panel, and a panel far out keeps its place.
QPoint AreaScroll(const QMdiSubWindow* frame) {
    const QMdiArea* area = frame ? frame->mdiArea() : nullptr;
    if (!area)
        return QPoint();
    return QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
}
}  // namespace

// Left, Top, Width and Height are in twips and measure the outer frame, while ScaleWidth and
// ScaleHeight measure the inner client area.
int32_t frmPanel::Left() const { return PixelsToTwipsX(Frame()->x() + AreaScroll(SubWindow()).x()); }
int32_t frmPanel::Top() const { return PixelsToTwipsY(Frame()->y() + AreaScroll(SubWindow()).y()); }
int32_t frmPanel::Width() const { return PixelsToTwipsX(Frame()->width()); }
int32_t frmPanel::Height() const { return PixelsToTwipsY(Frame()->height()); }
double frmPanel::ScaleWidth() const { return PixelsToTwipsX(ClientSize().width()); }
double frmPanel::ScaleHeight() const { return PixelsToTwipsY(ClientSize().height()); }

QSize frmPanel::FrameExtent() const {
    // The frame's own margins: a frame not shown yet has not laid this window out, and one
    // sized below its title bar squeezes it to nothing, so this window's size can't tell.
    if (const QMdiSubWindow* sub = SubWindow()) {
        const QMargins m = sub->contentsMargins();
        return QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return QSize(0, 0);
}

QSize frmPanel::ClientSize() const {
    if (!SubWindow())
        return size();
    // The outer size less the frame's margins, never negative: a frame squeezed below its title
    // bar gives 0, not a negative size.
    const QSize inner = Frame()->size() - FrameExtent();
    return QSize(std::max(0, inner.width()), std::max(0, inner.height()));
}

void frmPanel::Move(int32_t left, int32_t top) {
    // The inverse of Left and Top: a place on the dashboard in twips becomes a position in the
    // visible area in pixels.
    Frame()->move(QPoint(TwipsToPixelsX(left), TwipsToPixelsY(top)) - AreaScroll(SubWindow()));
}

void frmPanel::FrameMoved() {
    // The screen position plus the scroll offset: scrolling changes both by the same amount, so
    // placed stays the same and nothing is marked.
    const QPoint placed = Frame()->pos() + AreaScroll(SubWindow());
    if (placed == placed_)
        return;
    placed_ = placed;
    // A frame placed before it is shown (opening, pasting) is where the dashboard has it.
    if (Frame()->isVisible() && !IsLoad)
        IsDirty = true;
}

void frmPanel::Resize(int32_t width, int32_t height) {
    // A stored size no screen can show (a shared file's, say) would make the zoomed copy of the
    // picture as large.
    const QSize size = PictureBudget::FitToScreen(QSize(TwipsToPixelsX(width), TwipsToPixelsY(height)));
    // At least one pixel each way; FitToScreen has already bounded the upper end.
    Frame()->resize(std::max(1, size.width()), std::max(1, size.height()));
}

clsWorkspacePanel* frmPanel::Record() const {
    // Null when there is no workspace; the record is looked up by Index on every call.
    return gWorkspace ? gWorkspace->Panels(Index) : nullptr;
}

QString frmPanel::CacheFile() const {
    const clsWorkspacePanel* record = Record();
    // Records without a database ID (below 1) have no cache file, and callers read the empty path
    // as "no cache".
    if (!record || record->ID < 1)
        return QString();
    return PanelPicturePath(record->ID);
}

void frmPanel::LogCacheNotWritten(const QString& why) const {
    // The picture is shown all the same and painted again next time; nothing is lost.
    LogEvent(kModule, QStringLiteral("Panel_LoadExcel"),
             QStringLiteral("The picture of panel ") +
                 QString::number(Record() ? Record()->ID : 0) +
                 QStringLiteral(" was not cached: ") + why,
             false);
}

frmWorkspace* frmPanel::MainWindow() const { return qobject_cast<frmWorkspace*>(window()); }

bool frmPanel::EditMode() const {
    // False while the window is not inside a frmWorkspace.
    const frmWorkspace* main = MainWindow();
    return main && main->EditMode;
}

// --- Loading ---------------------------------------------------------------------------

bool frmPanel::Panel_Load(ExcelApp& XLInst, bool Refresh) {
    // True when the picture is shown or is being painted; with Reload false, LoadOrReload never
    // returns Current.
    return LoadOrReload(XLInst, Refresh, false) == ReloadResult::Shown;
}

// A reload keeps IsDirty, and it returns Current without opening anything when a cached picture
// exists.
frmPanel::ReloadResult frmPanel::Panel_Reload(ExcelApp& XLInst) { return LoadOrReload(XLInst, false, true); }

frmPanel::ReloadResult frmPanel::LoadOrReload(ExcelApp& XLInst, bool Refresh, bool Reload) {
    const QString procedure = Reload ? QStringLiteral("Panel_Reload") : QStringLiteral("Panel_Load");
    // However the load ends, the user's changes count again afterwards: a load left "under
    // way" would keep every later move, resize or view change from marking the panel changed.
    // Only a picture still being painted elsewhere keeps it, until FinishPicture shows it.
    struct LoadEnds {
        frmPanel* panel;
        ~LoadEnds() {
            if (!panel->PicturePending())
                panel->IsLoad = false;
        }
    } loadEnds{this};
    constexpr ReloadResult Failed = ReloadResult::Failed;
    try {
        // Set before any check, so every early return passes through loadEnds, which clears it.
        IsLoad = true;
        if (!Reload)
            IsDirty = false;
        if (!XLInst) {
            LogEvent(kModule, procedure, QStringLiteral("XLInst Is Nothing"), false);
            return Failed;
        }
        clsWorkspacePanel* record = Record();
        if (!record) {
            LogEvent(kModule, procedure, QStringLiteral("No panel record at index %1").arg(Index),
                     false);
            return Failed;
        }
        clsPanelSource* source = record->Source();
        if (!source) {
            MsgBox(QStringLiteral("Panel has no source defined."), vbExclamation);
            return Failed;
        }
        // Set again below only when a workbook is found unfinished and there is no cache to fall
        // back on.
        waitsForWorkbook_ = false;
        // The picture shown before this load; it is compared at the end to see whether a cached
        // picture shown at opening is still in place.
        const qint64 shownBefore = picTemp_->Picture().cacheKey();
        const QString cache = CacheFile();
        // A refresh paints the picture anew; the cached one goes only once the workbook it is
        // painted from is known to be whole.
        const bool dropCache = !Reload && Refresh && record->ID > 0;
        // A source that could not be brought up to date (reported) still names the newest
        // file it knows of: the panel is painted from that.
        (void)source->GetLatest(gDB.get(), Reload);
        // A refresh counts as having no cache, so the picture is painted again even when the file
        // exists.
        const bool cached = !dropCache && record->ID > 0 && FileExists(cache);
        // For example, a reload without a refresh whose cache file exists returns here, before any
        // workbook is opened.
        if (Reload && cached)
            return ReloadResult::Current;  // the picture shown is still the newest
        // Only a load that is about to paint reads the row again; a cached picture needs no
        // current range.
        if (!Reload && !cached && record->ID > 0) {
            // The update pass may have relocated the range in the stored row; a row that can't
            // be read again (reported) leaves the record as it was.
            (void)record->LoadFromDB(record->ID, gDB.get());
            // Both pointers are fetched again after the row is reread, and the source is checked
            // again.
            record = Record();
            source = record->Source();
            if (!source) {
                MsgBox(QStringLiteral("Panel has no source defined."), vbExclamation);
                return Failed;
            }
        }
        // Empty when the file is gone and the user declines to look, picks nothing, or picks a
        // file that doesn't exist.
        const QString path = SourceFileToLoad(source);
        if (path.isEmpty())
            return Failed;
        const PanelContent type = record->ContentType;
        // Picture and other sources drop their cache here; workbooks drop theirs below, once the
        // file is known to be whole.
        if (dropCache && !ShowsWorkbook(type) && FileExists(cache))
            QFile::remove(cache);
        if (type == PanelContent::Picture) {
            // The header size is checked first, so an oversized file is refused without being
            // decoded. The decoded size is checked again below because a header may give no size.
            if (const QSize size = QImageReader(path).size(); size.isValid() && !PictureAllowed(size, path))
                return Failed;
            QImage picture(path);
            if (picture.isNull())
                throw xl::Error(path + QStringLiteral(" is not a picture that can be read."));
            if (!PictureAllowed(picture.size(), path))
                return Failed;
            picTemp_->AutoSize = true;
            picTemp_->SetPicture(picture);
        } else if (ShowsWorkbook(type)) {
            // A custom panel paints from the prepared copy; path, the user's own file, is still
            // passed on so the range can be relocated in it.
            const QString openPath = record->IsCustom == PanelPaste::Custom ? source->Prepped() : path;
            // A workbook caught while it is being written, or left cut short, is not painted
            // from: the panel keeps the picture it has. Without one it waits, and nobody is
            // asked to delete a panel whose only fault is its file's late arrival.
            // Looked at only when the picture is to be painted: a cached one shown as it is
            // needs no workbook.
            const bool paint = dropCache || !FileExists(cache);
            const QString notWhole = paint ? VersionNotWhole(openPath) : QString();
            if (!notWhole.isEmpty()) {
                LogEvent(kModule, procedure,
                         openPath + QStringLiteral(" is not painted from yet: ") + notWhole, false);
                // With a cache file, the load goes on and shows the old picture.
                if (!FileExists(cache)) {
                    waitsForWorkbook_ = true;
                    MsgBox(QStringLiteral("Unable to load panel.  [") + openPath +
                               QStringLiteral("] is not a whole workbook yet: ") + notWhole +
                               QStringLiteral(
                                   ".\r\nRefresh the dashboard once the whole file is there."),
                           vbExclamation);
                    return Failed;
                }
            } else if (dropCache && FileExists(cache)) {
                // Removed only once the workbook is known to be whole, so a failed check never
                // leaves the panel without a picture.
                QFile::remove(cache);
            }
            // Panel_LoadExcel shows the cache if there is one, and otherwise paints from openPath.
            if (!Panel_LoadExcel(openPath, path, false, XLInst))
                return Failed;
        } else if (!LoadOtherSource(path)) {
            return Failed;
        }
        // A queued painting returns Shown with IsLoad still set; loadEnds leaves it set for
        // FinishPicture.
        if (PicturePending())
            return ReloadResult::Shown;  // FinishPicture shows it
        // The cached picture the dashboard showed as it opened is still the newest: it is laid
        // out already, and only the title may have a newer time to show.
        if (shownBefore != 0 && shownBefore == shownCacheKey_ && picTemp_->Picture().cacheKey() == shownBefore)
            SetCaption();
        else
            ApplyDisplayMode(Record());
        return ReloadResult::Shown;
    } catch (const std::exception& e) {
        // Any exception, including an unreadable picture file, is logged and makes the load fail.
        LogError(kModule, procedure, ErrNum::kGeneral, ErrorText(e), true);
        return Failed;
    }
}

QString frmPanel::SourceFileToLoad(clsPanelSource* source) {
    // The existence check uses WorkbookPath, but what is returned when the file exists is
    // WorkbookInUse.
    QString path = source->WorkbookPath();
    if (FileExists(path))
        return source->WorkbookInUse();
    if (!ConfirmAction(QStringLiteral("Unable to load panel.  [") + path +
                       QStringLiteral("] not found. Do you want to look for the file "
                                      "yourself?")))
        return QString();
    // The file dialog starts at the missing path; cancelling it leaves path empty.
    BrowseExcelFile(path);
    if (path.isEmpty()) {
        MsgBox(QStringLiteral("Unable to load panel.  No file selected."), vbExclamation);
        return QString();
    }
    if (!FileExists(path)) {
        MsgBox(QStringLiteral("Unable to load panel.  [") + path + QStringLiteral("] not found"),
               vbExclamation);
        return QString();
    }
    // The chosen file becomes the source's file, and its folder becomes the source's destination
    // folder.
    source->FullPath = path;
    source->DestFolder = FolderOf(path);
    // The panel is loaded from the chosen file now; one whose row can't be stored (reported)
    // is asked for again next time.
    (void)source->SaveToDB(gDB.get());
    return path;
}

QString frmPanel::CachedPictureFile() const {
    const QString cache = CacheFile();
    return !cache.isEmpty() && FileExists(cache) ? cache : QString();
}

frmPanel::CachedPicture frmPanel::ReadCachedPicture(const QString& file) {
    // The time first: a file replaced while it is read is read again by the load that follows.
    const QDateTime written = QFileInfo(file).lastModified();
    return {ReadPanelPicture(file), written};
}

bool frmPanel::ShowCachedPicture(const std::optional<CachedPicture>& readAhead) {
    clsWorkspacePanel* record = Record();
    // Panels without a database ID have no cache.
    if (!record || record->ID < 1)
        return false;
    CachedPicture cached;
    if (readAhead) {
        cached = *readAhead;
    } else {
        const QString cache = CachedPictureFile();
        if (cache.isEmpty() || !PictureFits(QImageReader(cache).size()))
            return false;  // painted again, and refused aloud
        cached = ReadCachedPicture(cache);
    }
    // A picture read ahead is checked here as well.
    if (cached.image.isNull() || !PictureFits(cached.image.size()))
        return false;
    // IsLoad brackets the layout, so showing the cache doesn't mark the panel changed.
    IsLoad = true;
    picTemp_->AutoSize = true;
    picTemp_->SetPicture(cached.image);
    // The key and the file time together let Panel_LoadExcel and LoadOrReload tell that this very
    // picture is still the one shown.
    shownCacheKey_ = cached.image.cacheKey();
    shownCacheTime_ = cached.written;
    ApplyDisplayMode(record);
    IsLoad = false;
    return true;
}

bool frmPanel::QueuePainting(ExcelApp& XLInst, xl::Workbook*& Book, PanelContent ContentType,
                             const QString& What, const QString& Cache, const QSize& Size,
                             std::shared_ptr<PictureBudget::PaintingRoom> Room) {
    // The workbook goes with the job: what relocation hid or sized is painted, and no later
    // panel opens it in that state.
    std::shared_ptr<xl::Workbook> book(XLInst->Detach(Book));
    // Nulled for the caller, which then neither closes nor reuses the workbook the job now owns.
    Book = nullptr;
    if (!book)
        throw xl::Error(QStringLiteral("The workbook to paint from is not open."));
    auto promise = std::make_shared<std::promise<Painted>>();
    // A shared future, so that both PicturePainted and FinishPicture can read the result.
    pending_ = promise->get_future().share();
    // PlannedPixels counts this while the job runs, so other panels' budget checks see the picture
    // before it exists.
    pendingPixels_ = PixelsToShow(Size);
    // The message is built now, from the workbook and sheet names available here; FinishPicture
    // shows it if the chart painting fails.
    pendingChart_.clear();
    if (ContentType == PanelContent::Chart && book->ActiveSheet())
        pendingChart_ = QStringLiteral("A chart named ") + xl::DescribeReference(What) + QStringLiteral(" was not found in spreadsheet [") +
                        book->ActiveSheet()->Name() + QStringLiteral("] of workbook [") + book->Name() +
                        QStringLiteral("].\r\nYou may have to re-define the dashboard object.\r\nSee "
                                       "Help for more information.");
    // Everything is captured by value: the promise, the workbook and the room live as long as the
    // job does.
    QThreadPool::globalInstance()->start([promise, book, ContentType, What, Cache, Room]() mutable {
        Painted out;
        out.chart = ContentType == PanelContent::Chart;
        try {
            xl::Worksheet* sheet = book->ActiveSheet();
            if (!sheet)
                throw xl::Error(QStringLiteral("No active sheet"));
            if (out.chart) {
                xl::ChartPicture picture = xl::ShapePicture(*sheet->Shapes().Item(What));
                out.image = std::move(picture.image);
                out.note = picture.note;
            } else {
                QStringList notes;
                out.image = xl::RangePicture(sheet->Range(What), &notes);
                out.note = notes.join(QLatin1Char('\n'));
            }
            // The cache file is written on the worker thread; a write error is kept and logged
            // later by FinishPicture.
            if (!Cache.isEmpty() && !out.image.isNull())
                out.cacheError = WritePanelPicture(out.image, Cache);
        } catch (const std::exception& e) {
            out.error = QString::fromUtf8(e.what());
        }
        // A picture holds its room until it is shown; a failed one gives it back now.
        if (!out.image.isNull())
            out.room = std::move(Room);
        // A failed job gives back its room here, before the promise is set.
        Room.reset();
        // set_value is the last step, so whoever reads the future sees a finished result.
        promise->set_value(std::move(out));
    });
    // The record's content type is set when the job starts, before the picture exists.
    if (clsWorkspacePanel* record = Record())
        record->ContentType = ContentType;
    return true;
}

int64_t frmPanel::PlannedPixels() const {
    if (PicturePending())
        return pendingPixels_;
    // Shown as it is, the picture is shared; zoomed, the window holds a copy of its own.
    const QImage picture = picTemp_->Picture(), shown = picPanel_->Picture();
    // For example, a 1000x500 picture zoomed into a 400x200 window counts 500000 + 80000 pixels,
    // plus whatever picPanel_ draws; shown unzoomed, the same picture counts 500000 plus the
    // drawing.
    const int64_t copy = shown.cacheKey() == picture.cacheKey() ? 0 : PictureBudget::Pixels(shown.size());
    return PictureBudget::Pixels(picture.size()) + copy + picPanel_->DrawingPixels();
}

int64_t frmPanel::PixelsToShow(const QSize& size) const {
    int64_t pixels = PictureBudget::Pixels(size);
    // Zoomed, the window holds a copy of the picture the size of its own.
    if (const clsWorkspacePanel* record = Record(); record && record->ViewType == PanelView::Zoom)
        pixels += PictureBudget::Pixels(
            PictureBudget::FitToScreen(QSize(TwipsToPixelsX(record->pWidth), TwipsToPixelsY(record->pHeight))));
    return pixels;
}

bool frmPanel::PictureFits(const QSize& size) const {
    if (!PictureBudget::FitsScreen(size))
        return false;
    // The planned pixels of every other panel; this panel's own planned pixels are replaced by
    // what it would show.
    int64_t others = 0;
    if (const frmWorkspace* main = MainWindow())
        for (const frmPanel* panel : main->PanelWindows())
            if (panel != this)
                others += panel->PlannedPixels();
    // For example, other panels holding 30 million pixels and this one 5 million fit only if
    // kDashboardPixels is at least 35 million.
    return others + PixelsToShow(size) <= PictureBudget::kDashboardPixels;
}

bool frmPanel::PictureAllowed(const QSize& size, const QString& what) {
    if (PictureFits(size))
        return true;
    // What is told is put in whole: a path may hold a "%".
    const QString pixels = QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
    // Two messages: one for a picture no screen can show, and one for a picture that fits a screen
    // but not the dashboard's budget, where the MB figure counts four bytes a pixel.
    const QString text =
        !PictureBudget::FitsScreen(size)
            ? QStringLiteral("The picture of ") + what + QStringLiteral(" would be ") + pixels +
                  QStringLiteral(", larger than a screen can show (at most %1 pixels wide or tall, and %2 "
                                 "megapixels in all). Choose a smaller range.")
                      .arg(PictureBudget::kMaxSide)
                      .arg(double(PictureBudget::kMaxPixels) / 1e6, 0, 'f', 1)
            : QStringLiteral("The picture of ") + what + QStringLiteral(" (") + pixels +
                  QStringLiteral(") does not fit beside the other panels of this dashboard: together they would "
                                 "hold more than %1 megapixels of pictures (%2 MB). Show smaller ranges, or put "
                                 "some panels on another dashboard.")
                      .arg(PictureBudget::kDashboardPixels / 1000000)
                      .arg(PictureBudget::kDashboardPixels * 4 / 1000000);
    // Logged as well as shown, under Panel_LoadExcel whichever caller refused.
    LogEvent(kModule, QStringLiteral("Panel_LoadExcel"), text, false);
    MsgBox(text, vbExclamation);
    return false;
}

std::shared_ptr<PictureBudget::PaintingRoom> frmPanel::TakePaintingRoom(const QSize& size) {
    // The function given to Take calls WhileWaiting and shows the pictures other panels have
    // finished; as the rule in QueuePainting says, showing a picture gives its room back.
    return PictureBudget::PaintingRoom::Take(PictureBudget::Pixels(size), [this] {
        xl::WhileWaiting();
        if (frmWorkspace* main = MainWindow())
            main->ShowPaintedPictures();
    });
}

bool frmPanel::PicturePainted() const {
    // This never waits: a zero timeout only asks whether the job is done. The result is true only
    // when the job finished with a picture and no error.
    if (!pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    const Painted& painted = pending_.get();
    return painted.error.isEmpty() && !painted.image.isNull();
}

bool frmPanel::FinishPicture() {
    // With no pending job there is nothing to finish, and that counts as success.
    if (!pending_.valid())
        return true;
    // Polls every 15 ms and runs WhileWaiting between polls, instead of blocking in get().
    while (pending_.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        xl::WhileWaiting();
    const Painted painted = pending_.get();
    // Cleared before the result is handled, so PicturePending is false from here on, even when the
    // painting failed.
    pending_ = {};
    pendingPixels_ = 0;
    if (!painted.error.isEmpty() || painted.image.isNull()) {
        IsLoad = false;  // the load is over, failed: the picture shown before stays
        // As the painting through the clipboard reports it.
        if (painted.chart) {
            // The message built when the job was queued.
            MsgBox(pendingChart_, vbInformation);
        } else {
            LogError(kModule, QStringLiteral("Panel_PasteExcel"), ErrNum::kGeneral,
                     painted.error.isEmpty() ? QStringLiteral("There is no picture on the clipboard.") : painted.error,
                     true);
        }
        return false;
    }
    if (!painted.note.isEmpty())
        LogEvent(kModule, painted.chart ? QStringLiteral("CopyChartPicture") : QStringLiteral("CopyRangePicture"),
                 painted.note, false);
    if (!painted.cacheError.isEmpty())
        LogCacheNotWritten(painted.cacheError);
    // The painted picture reaches the widgets only here, on the calling thread; the job itself
    // touches no widget.
    picTemp_->AutoSize = true;
    picTemp_->AutoRedraw = true;
    picTemp_->SetPicture(painted.image);
    ApplyDisplayMode(Record());
    // Clears the IsLoad that loadEnds left set for the pending picture.
    IsLoad = false;
    return true;
}

bool frmPanel::Panel_LoadExcel(const QString& OpenPath, const QString& SourcePath,
                               bool Interactive, ExcelApp& XLInst) {
    bool ok = false;
    QString cache;
    if (!XLInst) {
        LogEvent(kModule, QStringLiteral("Panel_LoadExcel"), QStringLiteral("XLInst Is Nothing"),
                 false);
        return false;
    }
    xl::Workbook* book = nullptr;
    try {
        clsWorkspacePanel* record = Record();
        if (!record)
            throw xl::Error(QStringLiteral("No panel record at index %1").arg(Index));
        // Only records with a database ID cache their picture; otherwise cache stays empty and
        // nothing is written below.
        if (record->ID > 0) {
            cache = CacheFile();
            if (FileExists(cache)) {
                // Shown from this very file a moment ago (the dashboard opening): kept.
                if (picTemp_->Picture().cacheKey() == shownCacheKey_ &&
                    QFileInfo(cache).lastModified() == shownCacheTime_)
                    return true;
                // One too large for the budget is painted again, and refused aloud.
                const QImage picture = PictureFits(QImageReader(cache).size()) ? ReadPanelPicture(cache) : QImage();
                // A readable cache replaces the shown picture and ends the load without opening
                // the workbook.
                if (!picture.isNull()) {
                    picTemp_->AutoSize = true;
                    picTemp_->SetPicture(picture);
                    return true;
                }
                // An unreadable cache file is rendered again and replaced.
            }
        }
        const QString SheetName = record->SheetName;
        // book is set before anything can throw, so the catch below can close it.
        book = OpenWithSheets(XLInst, OpenPath, {SheetName});
        // A missing sheet is reported and leaves ok false; the workbook is still closed below.
        if (!Excel_HasSheet(book, SheetName)) {
            MsgBox(QStringLiteral("A sheet named ") + SheetName +
                       QStringLiteral(" was not found in the workbook [") + book->Name() +
                       QStringLiteral("].\r\nYou may have to re-define the dashboard object.\r\n"
                                      "See Help for more information."),
                   vbInformation);
        } else {
            xl::Worksheet* sheet = book->Sheets().Item(SheetName);
            sheet->Select();
            const PanelContent type = record->ContentType;
            // Custom range panels: the range is first relocated in the user's own workbook
            // (SourcePath), then painted from the prepared copy already open.
            if (ShowsRange(type) && record->IsCustom == PanelPaste::Custom) {
                AdjOrigRange(XLInst, record, SourcePath);
                // AdjOrigRange opened and closed another workbook in this instance, so the sheet
                // is selected again before the range is read.
                sheet->Select();
                const QString what = record->adjRange(sheet);
                const QSize size = xl::RangePictureSize(*sheet, sheet->Range(what).Ref());
                if (PictureAllowed(size, sheet->Name() + QLatin1Char('!') + xl::FormatAddress(sheet->Range(what).Ref(), false))) {
                    // The room is held through the synchronous paste and given back when it goes
                    // out of scope at the end of this block.
                    const auto room = TakePaintingRoom(size);
                    ok = Panel_PasteExcel(XLInst, PanelContent::Range, what);
                }
            } else if (ShowsRange(type)) {
                // PaintRange and PaintChart may queue the painting and take over book; book is
                // then null below and isn't closed here.
                ok = PaintRange(XLInst, book, sheet, Interactive, cache);
            } else if (type == PanelContent::Chart) {
                ok = PaintChart(XLInst, book, sheet, Interactive, cache);
            }
        }
        if (book)
            book->Close();
        book = nullptr;
        // Written only after a synchronous paint; a queued job writes its own cache file.
        if (!cache.isEmpty() && ok && !PicturePending()) {
            if (const QString why = WritePanelPicture(picTemp_->Picture(), cache); !why.isEmpty())
                LogCacheNotWritten(why);
        }
    } catch (const std::exception& e) {
        // Closed at once, unsaved: rows hidden or sized for this panel must never reach the
        // next panel rendered from the same workbook in this instance.
        if (book) {
            // An error while closing is swallowed, so the original error is the one logged.
            try {
                book->Close();
            } catch (const std::exception&) {
            }
        }
        ok = false;
        LogError(kModule, QStringLiteral("Panel_LoadExcel"), ErrNum::kGeneral, ErrorText(e), true);
    }
    return ok;
}

bool frmPanel::PaintRange(ExcelApp& XLInst, xl::Workbook*& book, xl::Worksheet* sheet,
                          bool Interactive, const QString& cache) {
    clsWorkspacePanel* record = Record();
    sheet->Select();
    QString bottom, anchor, content;
    // ContentMatch is split into its parts; bottom is the last used cell stored when the range was
    // pasted.
    record->parseContentMatch(bottom, anchor, content);
    bool refuse = false;
    // On a paste, the saved sheet's last used cell must be where the open sheet's was when the
    // range was copied. For example, copied with the last cell at D20 while the saved file ends at
    // D18: the paste is refused.
    if (!bottom.isEmpty() && Interactive) {
        const QString now = RealBottomRight(sheet);
        // A saved sheet with no used cell gives an empty address and is refused, since the stored
        // bottom is not empty.
        refuse = sheet->Range(bottom).Address() != (now.isEmpty() ? QString() : sheet->Range(now).Address());
    }
    // The copied cells against the file: edits not saved differ here even when the last used
    // cell stayed where it was.
    if (!refuse && Interactive && pasteCheckCopied_)
        refuse = !desk::CopiedTextMatches(pasteCopiedText_,
                                          DisplayedCells(sheet, sheet->Range(pasteSelection_)));
    if (refuse) {
        MsgBox(ChangedNotSaved(), vbCritical);
        return false;
    }
    // A range not found in this version (logged) is painted where it was stored.
    (void)record->GetAdjRange(sheet);
    const QString what = record->adjRange(sheet);
    const xl::RangeRef ref = sheet->Range(what).Ref();
    // The picture's size is known before painting, so the budget can refuse it before any work is
    // done.
    const QSize size = xl::RangePictureSize(*sheet, ref);
    if (!PictureAllowed(size, sheet->Name() + QLatin1Char('!') + xl::FormatAddress(ref, false)))
        return false;
    auto room = TakePaintingRoom(size);
    // Only a non-interactive load is deferred; a paste is always painted at once through the
    // clipboard.
    if (DeferPainting && !Interactive)
        return QueuePainting(XLInst, book, PanelContent::Range, what, cache, size, std::move(room));
    // room lives until this returns, which covers the synchronous paste.
    return Panel_PasteExcel(XLInst, PanelContent::Range, what);
}

bool frmPanel::PaintChart(ExcelApp& XLInst, xl::Workbook*& book, xl::Worksheet* sheet,
                          bool Interactive, const QString& cache) {
    const clsWorkspacePanel* record = Record();
    // The chart is looked up by its stored name on the selected sheet.
    if (Excel_HasShape(sheet, record->PicRange)) {
        const QSize size = xl::ShapePictureSize(*sheet->Shapes().Item(record->PicRange));
        if (!PictureAllowed(size, QStringLiteral("the chart ") + record->PicRange))
            return false;
        auto room = TakePaintingRoom(size);
        if (DeferPainting && !Interactive)
            return QueuePainting(XLInst, book, PanelContent::Chart, record->PicRange, cache, size,
                                 std::move(room));
        return Panel_PasteExcel(XLInst, PanelContent::Chart, record->PicRange);
    }
    // On a paste, a missing chart means the saved file differs from the open one.
    if (Interactive) {
        MsgBox(ChangedNotSaved(), vbCritical);
    } else {
        MsgBox(QStringLiteral("A chart named ") + xl::DescribeReference(record->PicRange) +
                   QStringLiteral(" was not found in spreadsheet [") + sheet->Name() +
                   QStringLiteral("] of worksbook [") + book->Name() +
                   QStringLiteral("].\r\nYou may have to re-define the dashboard "
                                  "object.\r\nSee Help for more information."),
               vbInformation);
    }
    return false;
}

void frmPanel::AdjOrigRange(ExcelApp& XLInst, clsWorkspacePanel* Panel, const QString& SourcePath) {
    xl::Workbook* book = nullptr;
    try {
        book = OpenWithSheets(XLInst, SourcePath, {Panel->SheetName});
        // The relocated range stays in the record for the painting that follows.
        if (Excel_HasSheet(book, Panel->SheetName))
            (void)Panel->GetAdjRange(book->Sheets().Item(Panel->SheetName));  // logged; stays where stored
        book->Close();
    } catch (const std::exception& e) {
        // A failure is logged, and the range is painted where it was stored.
        if (book)
            book->Close();
        LogError(kModule, QStringLiteral("AdjOrigRange"), ErrNum::kGeneral, ErrorText(e), true);
    }
}

bool frmPanel::LoadOtherSource(const QString& /*Path*/) { return true; }

void frmPanel::BrowseExcelFile(QString& Path) {
    // The file that was not found is the file concerned: its folder may still be there.
    Path = AskOpenFile(this, QStringLiteral("Select file to open"), Path,
                       QStringLiteral("Microsoft Excel files (*.xlsx *.xlsm)"));
}

// --- Paste -----------------------------------------------------------------------------

QString frmPanel::UserExcelRefusal(bool attached, const UserExcel* XL) {
    // The instance's own reason is added only to the workbook and sheet refusals.
    auto withReason = [XL](const QString& text) {
        return XL && !XL->Problem.isEmpty() ? text + QStringLiteral("\r\n") + XL->Problem : text;
    };
    // Checked in order, and the first failure wins: not attached, no application, not visible, no
    // workbook, no sheet. The result is empty when the paste can go on.
    if (!attached)
        return QStringLiteral("Unable to paste.  No Excel instance loaded to paste data from.");
    if (!XL || !XL->App)
        return QStringLiteral("Unable to paste.  Excel is not open.");
    if (!XL->Visible)
        return QStringLiteral("Unable to paste.  Excel is not visible.");
    if (!XL->ActiveWorkbook())
        return withReason(QStringLiteral("Unable to paste.  No workbook opened."));
    if (!XL->ActiveSheet())
        return withReason(QStringLiteral("Unable to paste.  No worksheet selected."));
    return QString();
}

void frmPanel::GetUserExcel(UserExcelRef& XL) {
    try {
        UserExcelRef user;
        const bool attached = Excel_GetInstance(user);
        const QString refusal = UserExcelRefusal(attached, user.get());
        if (!refusal.isEmpty()) {
            MsgBox(refusal, vbExclamation);
            // XL is reset on any refusal or error, so callers test it for null.
            XL.reset();
            return;
        }
        XL = user;
    } catch (const std::exception& e) {
        LogError(kModule, QStringLiteral("GetUserExcel"), ErrNum::kGeneral, ErrorText(e), true);
        XL.reset();
    }
}

bool frmPanel::Panel_Paste() {
    bool result = false;
    try {
        UserExcelRef XL;
        GetUserExcel(XL);
        if (!XL)
            return false;
        clsWorkspacePanel* record = Record();
        if (!record)
            throw xl::Error(QStringLiteral("No panel record at index %1").arg(Index));
        xl::Workbook* workbook = XL->ActiveWorkbook();
        xl::Worksheet* sheet = XL->ActiveSheet();
        xl::Window* window = XL->ActiveWindow();
        const QString fullName = workbook->FullName();

        // The source is registered before anything is painted; an ID below 1 means it could not
        // be.
        record->SourceID = gSources ? gSources->AddSource(fullName) : 0;
        if (record->SourceID < 1) {
            MsgBox(QStringLiteral("Unable to register the source workbook ") + fullName +
                       QStringLiteral("."),
                   vbExclamation);
            return false;
        }
        // The name without its extension; any other dots are part of the name.
        QString fileName, ext;
        // For example, "Q3.sales.xlsx" gives the caption "Q3.sales".
        SplitPath(fullName, nullptr, &fileName, &ext);
        record->Caption = fileName;
        record->SheetName = sheet->Name();
        record->ViewType = PanelView::AutoSize;
        record->ContentMatch.clear();
        record->RelativeTo = QStringLiteral("bottom");
        const bool custom = record->IsCustom == PanelPaste::Custom;
        // Taken before MakeTemplates runs; it names the prepared copy that the template step
        // writes.
        const QString customCopy = record->Source() ? record->Source()->Prepped() : QString();
        if (custom) {
            const bool made = MakeTemplates(
                record, window, workbook, record->SheetName,
                XL->Selection == UserExcel::SelectionKind::ChartObject ? XL->ChartName : QString());
            if (!made) {
                MsgBox(QStringLiteral("Unable to copy ") + fullName +
                           QStringLiteral(". Cannot continue with Paste Custom feature."),
                       vbExclamation);
                XL->App->DisplayAlerts = true;
                return false;
            }
        }

        if (XL->Selection == UserExcel::SelectionKind::Range) {
            // Custom panels paint from the prepared copy, the others from the user's saved file.
            result = PasteCopiedRange(*XL, record, custom ? customCopy : fullName);
        } else if (XL->Selection != UserExcel::SelectionKind::ChartObject) {
            MsgBox(QStringLiteral("Unable to paste.  Invalid selection.  Must either select a "
                                  "range, chart object or shape."),
                   vbExclamation);
            return false;
        } else {
            result = PasteCopiedChart(*XL, record, custom ? customCopy : fullName);
        }
        // From here on, every paste, whether it succeeded or not, ends in crop view and marks the
        // panel changed.
        if (clsWorkspacePanel* r = Record())
            r->ViewType = PanelView::Crop;
        IsDirty = true;
        return result;
    } catch (const std::exception& e) {
        // The copy check must not outlast this paste.
        pasteCheckCopied_ = false;
        LogError(kModule, QStringLiteral("Panel_Paste"), ErrNum::kGeneral, ErrorText(e), true);
        return result;
    }
}

bool frmPanel::PasteCopiedRange(const UserExcel& XL, clsWorkspacePanel* record,
                                const QString& openPath) {
    xl::Worksheet* sheet = XL.ActiveSheet();
    xl::Window* window = XL.ActiveWindow();
    const QString fullName = XL.ActiveWorkbook()->FullName();
    // The selection, then each pane's visible range, joined by backquotes; for example
    // "$A$1:$D$20`$A$1:$J$40".
    QString RangeDefs = window->RangeSelection().Address();
    for (const xl::Pane& pane : window->Panes())
        RangeDefs += QLatin1Char('`') + pane.VisibleRange().Address();
    // A record that refuses these definitions ends the paste.
    if (!record->PasteRange(sheet, RangeDefs))
        return false;
    record->ContentType = PanelContent::Range;
    bool result = false;
    HiddenInstance hidden;
    // The saved file is painted in a second instance, apart from the user's.
    if (hidden.Start()) {
        // The copied cells are checked against the saved file as it is painted.
        pasteCheckCopied_ = XL.Copied.kind == desk::ClipboardKind::Cells;
        pasteSelection_ = window->RangeSelection().Address();
        pasteCopiedText_ = XL.Copied.copiedText;
        if (record->IsCustom != PanelPaste::Custom)
            record->ContentMatch = QStringLiteral("bottom=") + RealBottomRight(sheet);
        result = Panel_LoadExcel(openPath, fullName, true, hidden.XL);
        // Cleared at once, so later loads of this panel compare nothing against this paste.
        pasteCheckCopied_ = false;
        hidden.Close();
    }
    // Lays the new picture out; Panel_Paste then switches the record to crop view.
    if (result)
        ApplyDisplayMode(Record());
    return result;
}

bool frmPanel::PasteCopiedChart(const UserExcel& XL, clsWorkspacePanel* record,
                                const QString& openPath) {
    const QString fullName = XL.ActiveWorkbook()->FullName();
    record->ContentType = PanelContent::Chart;
    record->PicRange = XL.ChartName;
    bool result = false;
    if (XL.ChartName.isEmpty()) {
        // No chart of the copied one's size in the workbook as saved: either it was made or
        // resized since the last save, or the workbook is another one.
        MsgBox(QStringLiteral("The copied chart was not found in the saved workbook ") + fullName +
                   QStringLiteral(".\r\nSave the workbook in your spreadsheet program, "
                                  "then copy the chart again."),
               vbExclamation);
        return false;
    }
    HiddenInstance hidden;
    if (hidden.Start()) {
        if (Excel_HasShape(XL.ActiveSheet(), record->PicRange)) {
            result = Panel_LoadExcel(openPath, fullName, true, hidden.XL);
        } else {
            // Not in the saved file: the chart was made or renamed since the last save.
            MsgBox(ChangedNotSaved(), vbCritical);
        }
        hidden.Close();
    }
    if (result)
        ApplyDisplayMode(Record());
    return result;
}

bool frmPanel::Panel_PasteExcel(ExcelApp& XLInst, PanelContent ContentType, const QString& What) {
    try {
        if (!XLInst || !XLInst->ActiveSheet())
            return false;
        picTemp_->AutoSize = true;
        // Emptied first, so a failed copy leaves no earlier picture behind.
        picTemp_->SetPicture(QImage());
        // Cleared so that a picture left over from before can't be taken for the new one.
        QGuiApplication::clipboard()->clear();
        if (ContentType == PanelContent::Range) {
            // A non-empty note returned by CopyPicture is logged and is not a failure.
            if (const QString note = XLInst->ActiveSheet()->Range(What).CopyPicture(1, 2); !note.isEmpty())
                LogEvent(kModule, QStringLiteral("CopyRangePicture"), note, false);
        } else if (ContentType == PanelContent::Chart) {
            if (!CopyChartPicture(XLInst, What))
                return false;
        }
        CopyPic2007();
        picTemp_->AutoRedraw = true;
        const QImage bitmap = ClipboardBitmap();
        if (bitmap.isNull())
            throw xl::Error(QStringLiteral("There is no picture on the clipboard."));
        picTemp_->SetPicture(bitmap);
        if (clsWorkspacePanel* record = Record())
            record->ContentType = ContentType;
        return true;
    } catch (const std::exception& e) {
        LogError(kModule, QStringLiteral("Panel_PasteExcel"), ErrNum::kGeneral, ErrorText(e), true);
        return false;
    }
}

bool frmPanel::CopyChartPicture(ExcelApp& XLInst, const QString& ChartName) {
    xl::Worksheet* sheet = XLInst ? XLInst->ActiveSheet() : nullptr;
    try {
        if (!sheet)
            throw xl::Error(QStringLiteral("No active sheet"));
        // A missing chart throws from Item, and the catch turns any error here into the not-found
        // message.
        const QString note = sheet->Shapes().Item(ChartName)->CopyPicture(1, 2);
        if (!note.isEmpty())
            LogEvent(kModule, QStringLiteral("CopyChartPicture"), note, false);
        return true;
    } catch (const std::exception&) {
        const QString sheetName = sheet ? sheet->Name() : QString();
        // The workbook's name comes from the sheet's parent.
        const QString bookName = sheet ? sheet->Parent()->Name() : QString();
        MsgBox(QStringLiteral("A chart named ") + xl::DescribeReference(ChartName) +
                   QStringLiteral(" was not found in spreadsheet [") + sheetName +
                   QStringLiteral("] of workbook [") + bookName +
                   QStringLiteral("].\r\nYou may have to re-define the dashboard object.\r\nSee "
                                  "Help for more information."),
               vbInformation);
        return false;
    }
}

bool frmPanel::ShowPictureMulti(ExcelApp& XLInst, int16_t Slot, const QString& What) {
    try {
        if (!XLInst || !XLInst->ActiveSheet())
            return false;
        // Slots are numbered from 1: slot 1 is picTempMulti_[0] and slot 4 the last.
        if (Slot < 1 || Slot > int16_t(picTempMulti_.size()))
            throw xl::Error(QStringLiteral("Subscript out of range"));
        PictureBox* slot = picTempMulti_[size_t(Slot - 1)];
        slot->SetPicture(QImage());
        QGuiApplication::clipboard()->clear();
        if (const QString note = XLInst->ActiveSheet()->Range(What).CopyPicture(1, 2); !note.isEmpty())
            LogEvent(kModule, QStringLiteral("CopyRangePicture"), note, false);
        CopyPic2007();
        slot->SetPicture(ClipboardBitmap());
        return true;
    } catch (const std::exception& e) {
        LogError(kModule, QStringLiteral("ShowPictureMulti"), ErrNum::kGeneral, ErrorText(e), true);
        return false;
    }
}

void frmPanel::Panel_BrowsePicture() {
    const clsWorkspacePanel* shown = Record();
    // The file dialog starts at the current source's file, if there is one.
    const QString path = AskOpenFile(
        this, QStringLiteral("Select Picture"),
        shown && shown->Source() ? shown->Source()->FullPath : QString(),
        QStringLiteral("All Picture Files (*.bmp *.dib *.gif *.jpg *.wmf *.emf *.ico *.cur);;"
                       "Bitmaps (*.bmp *.dib);;GIF images (*.gif);;JPEG images (*.jpg);;"
                       "Metafiles (*.wmf *.emf);;Icons (*.ico *.cur)"));
    if (path.isEmpty())
        return;
    clsWorkspacePanel* record = Record();
    // Checked twice, as in LoadOrReload: the header before decoding and the decoded size after.
    if (const QSize size = QImageReader(path).size(); size.isValid() && !PictureAllowed(size, path))
        return;
    const QImage picture(path);
    // Nothing in the record changes until the picture has passed every check.
    if (!record || picture.isNull() || !gSources || !PictureAllowed(picture.size(), path))
        return;
    // A source of its own: the record's old source is shared by every panel of its workbook.
    const int32_t sourceID = gSources->AddSource(path);
    if (sourceID < 1)
        return;
    picTemp_->AutoSize = true;
    picTemp_->SetPicture(picture);
    record->SourceID = sourceID;
    QString fileName;
    SplitPath(path, nullptr, &fileName);
    record->Caption = fileName;
    record->ContentType = PanelContent::Picture;
    record->ViewType = PanelView::AutoSize;
    // A browsed picture always shows at its own size.
    Panel_Autosize();
    IsDirty = true;
}

namespace {
// A name no sheet of the workbook has, to park a sheet under until its replacement is in.
QString UnusedSheetName(xl::Workbook* book) {
    // Tries PvOld1, PvOld2 and so on until a name is free.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("PvOld%1").arg(n);
        if (!book->Sheets().Find(name))
            return name;
    }
}
}  // namespace

bool frmPanel::MakeTemplates(clsWorkspacePanel* Panel, xl::Window* /*Window*/,
                             xl::Workbook* Workbook, const QString& SheetName,
                             const QString& ChartName) {
    // Also closed in the catch, so a failure leaves no instance running.
    HiddenInstance instance;
    ExcelApp& hidden = instance.XL;
    try {
        clsPanelSource* source = Panel->Source();
        if (!source)
            throw xl::Error(QStringLiteral("The pasted workbook has no source"));
        // Named by the source, so the files are found again by its loads and launches.
        const QString copyPath = source->Prepped();
        const QString templatePath = source->CustomTemplate();
        if (CopyOpenWorkbook(Workbook, copyPath)) {
            if (!instance.Start()) {
                MsgBox(QStringLiteral("Unable to open Excel instance.  Please close some programs "
                                      "to free up memory."),
                       vbCritical);
            } else {
                hidden->Visible = false;
                hidden->DisplayAlerts = false;
                xl::Workbook* copy = hidden->Workbooks().Open(copyPath, true);
                xl::Workbook* tmpl = nullptr;
                // The template is made on first use and reopened after that.
                if (FileExists(templatePath)) {
                    tmpl = hidden->Workbooks().Open(templatePath);
                } else {
                    tmpl = hidden->Workbooks().Add();
                    tmpl->SaveAs(templatePath);
                }
                // The template keeps one copy of each pasted sheet, the newest. A workbook can't
                // lose its last sheet, so the new copy goes in before the old one goes out.
                xl::Worksheet* old = tmpl->Sheets().Find(SheetName);
                if (old)
                    old->SetName(UnusedSheetName(tmpl));
                // The new copy goes in before the template's first sheet.
                copy->Sheets().Item(SheetName)->Copy(tmpl->Sheets().Item(1));
                if (old)
                    old->Delete();

                // A range paste stores the saved workbook's last used cell, from the file opened
                // again here, for the change check on later loads.
                if (ChartName.isEmpty()) {
                    xl::Workbook* saved = hidden->Workbooks().Open(Workbook->FullName(), true);
                    if (xl::Worksheet* ws = saved->Sheets().Find(SheetName))
                        Panel->ContentMatch = QStringLiteral("bottom=") + RealBottomRight(ws);
                } else {
                    Panel->PicRange = ChartName;
                    copy->Sheets().Item(SheetName)->Shapes().Item(ChartName)->Copy();
                    // Charts are gathered on one template sheet, PvChartCopy, which is made when
                    // missing.
                    xl::Worksheet* charts = tmpl->Sheets().Find(QStringLiteral("PvChartCopy"));
                    if (!charts) {
                        charts = tmpl->Sheets().Add();
                        charts->SetName(QStringLiteral("PvChartCopy"));
                    }
                    charts->Paste();
                    const auto pasted = charts->ChartObjects().All();
                    // The last chart object on the sheet takes the copied chart's name.
                    if (!pasted.empty())
                        pasted.back()->SetName(ChartName);
                }
                tmpl->Save();
                instance.Close();
            }
        }
        if (clsPanelSource* source = Panel->Source())
            source->HasCustom = true;
        return true;
    } catch (const std::exception& e) {
        instance.Close();
        LogError(kModule, QStringLiteral("MakeTemplates"), ErrNum::kGeneral, ErrorText(e), true);
        return false;
    }
}

// --- Title, activation, menus, launch --------------------------------------------------

void frmPanel::SetCaption() {
    const clsWorkspacePanel* record = Record();
    if (!record)
        return;
    QString title = record->Caption;
    // In edit mode a base panel gets "*" in front and a marked panel "**"; IsBase is tested first.
    if (EditMode()) {
        if (IsBase)
            title = QStringLiteral("*") + record->Caption;
        else if (IsMarked)
            title = QStringLiteral("**") + record->Caption;
    }
    if (gPanelTimeStamp) {
        // Without a source there is no file time to show; the title stays without it.
        if (const clsPanelSource* source = record->Source()) {
            const QDateTime d = source->NewestFileTime();
            const QDateTime now = QDateTime::currentDateTime();
            const QLocale locale = QLocale::system();
            QString stamp;
            // A file from another day shows its date, such as "Mar 5"; a file from today shows its
            // time on a 12-hour clock, so 14:07 gives "02:07 PM" in an English locale.
            if (d.date().daysTo(now.date()) != 0) {
                stamp = locale.toString(d, QStringLiteral("MMM d"));
            } else {
                // Hours 0 and 12 both read 12.
                const int hour12 = d.time().hour() % 12 == 0 ? 12 : d.time().hour() % 12;
                stamp = QStringLiteral("%1:%2 %3")
                            .arg(hour12, 2, 10, QLatin1Char('0'))
                            .arg(d.time().minute(), 2, 10, QLatin1Char('0'))
                            .arg(d.time().hour() < 12 ? locale.amText() : locale.pmText());
            }
            // PanelFrameStyle finds the stamp by these three blanks, the bracket and the closing
            // bracket, and keeps it whole when the title is cut.
            title += QStringLiteral("   (") + stamp + QLatin1Char(')');
        }
    }
    // Only the exact text "Left" aligns left; any other value centres the title.
    if (gCaptionAlignment == QLatin1String("Left")) {
        setWindowTitle(title);
        return;
    }
    // On the dashboard the title bar is the frame's: its title area and its style decide.
    if (const QMdiSubWindow* frame = SubWindow()) {
        // The blanks are measured against the frame's own style.
        const int blanks = CentringBlanks(frame, title);
        setWindowTitle(QString(blanks, QLatin1Char(' ')) + title);
        return;
    }
    // Outside a frame, the title is centred by estimate, using the width of 100 blanks. For
    // example, 100 blanks measuring 1500 twips, a 6000-twip client and a 3000-twip title give an
    // offset of 1500, and so 100 / 1500 * 1500 = 100 blanks.
    const QFontMetrics metrics(lblCaption_->font());
    const int16_t w100 = ToInt16(PixelsToTwipsX(metrics.horizontalAdvance(QString(100, QLatin1Char(' ')))));
    const double wt = PixelsToTwipsX(metrics.horizontalAdvance(title));
    const int16_t offset = ToInt16(ScaleWidth() / 2 - wt / 2);
    const double n = w100 > 0 ? 100.0 / w100 * offset : 0;
    // A title as wide as the window or wider (offset 0 or less) gets no blanks.
    if (n <= 0)
        setWindowTitle(title);
    else
        setWindowTitle(QString(ToInt32(n), QLatin1Char(' ')) + title);
}

void frmPanel::Form_Activate() {
    // A picture box that sizes itself to its picture keeps that size: made smaller, a crop
    // panel scrolled to its far corner would show nothing of its picture.
    if (!picPanel_->AutoSize)
        picPanel_->resize(ClientSize());
    // Edit mode uses the multi-panel menus, and otherwise the single panel's.
    if (EditMode())
        SetMultiMenus();
    else
        SetPanelMenus();
}

void frmPanel::ToggleSelected() {
    if (EditMode()) {
        // A base panel is never marked or unmarked by a click.
        if (!IsBase)
            IsMarked = !IsMarked;
        SetCaption();
    } else {
        // Outside edit mode, a click clears both marks.
        IsMarked = false;
        IsBase = false;
    }
}

void frmPanel::SetViewChecks(PanelView ViewType) {
    QWidget* main = window();
    // Only inside a separate top-level window, where the menus live.
    if (!main || main == this)
        return;
    auto check = [main](const char* control, bool on) {
        if (QAction* action = main->findChild<QAction*>(QLatin1String(control)))
            action->setChecked(on);
    };
    // All three are cleared first, so exactly one stays checked; any view other than Crop or Zoom
    // checks Autosize.
    check("mnuPanelAutosize", false);
    check("mnuPanelCrop", false);
    check("mnuPanelZoomToFit", false);
    if (ViewType == PanelView::Crop)
        check("mnuPanelCrop", true);
    else if (ViewType == PanelView::Zoom)
        check("mnuPanelZoomToFit", true);
    else
        check("mnuPanelAutosize", true);
}

void frmPanel::SetPanelMenus() {
    frmWorkspace* main = MainWindow();
    const clsWorkspacePanel* record = Record();
    if (!main || !record)
        return;
    auto item = [main](const char* control) {
        return main->findChild<QAction*>(QLatin1String(control));
    };
    if (QAction* a = item("mnuPanelLayout"))
        a->setChecked(main->EditMode);
    SetViewChecks(record->ViewType);
    // Launching the custom copy is offered only for custom panels, range settings only for range
    // panels, and drillback only when the database has one for this source and sheet.
    if (QAction* a = item("mnuPanelCustomExcel"))
        a->setEnabled(record->IsCustom == PanelPaste::Custom);
    if (QAction* a = item("mnuPanelRange"))
        a->setEnabled(record->ContentType == PanelContent::Range);
    if (QAction* a = item("mnuPanelDrillback"))
        a->setEnabled(HasDrillback(record->SourceID, record->SheetName, gDB.get()));
}

void frmPanel::SetMultiMenus() {
    frmWorkspace* main = MainWindow();
    if (!main)
        return;
    if (QAction* a = main->findChild<QAction*>(QStringLiteral("mnuMultiLayout")))
        a->setChecked(main->EditMode);
}

void frmPanel::Panel_Launch() {
    const clsWorkspacePanel* record = Record();
    if (!record)
        return;
    const PanelContent type = record->ContentType;
    // Only workbook panels with a sheet name launch; a picture panel does nothing.
    if (ShowsWorkbook(type) &&
        !record->SheetName.isEmpty())
        (void)LaunchExcel();  // a launch that fails says so itself
}

bool frmPanel::LaunchExcel() {
    try {
        clsWorkspacePanel* record = Record();
        clsPanelSource* source = record ? record->Source() : nullptr;
        if (!source)
            throw xl::Error(QStringLiteral("Object variable or With block variable not set"));
        (void)source->GetLatest(gDB.get(), true);  // as far as it got (reported): the newest known
        // The user's own workbook, even while the panels show a recalculated copy of it.
        const QString path = source->WorkbookPath();
        // Opens the user's workbook at the panel's sheet.
        if (FileExists(path))
            return Excel_Launch(path, record->SheetName);
        MsgBox(QStringLiteral("Unable to launch Excel file.  [") + path + QStringLiteral("] not found."),
               vbExclamation);
        return false;
    } catch (const std::exception& e) {
        LogError(kModule, QStringLiteral("LaunchExcel"), ErrNum::kGeneral, ErrorText(e), true);
        return false;
    }
}

void frmPanel::Panel_LaunchCustom() {
    const clsWorkspacePanel* record = Record();
    if (!record)
        return;
    const PanelContent type = record->ContentType;
    if (ShowsWorkbook(type) &&
        record->IsCustom == PanelPaste::Custom && !record->SheetName.isEmpty())
        (void)LaunchCustomExcel();  // a launch that fails says so itself
}

bool frmPanel::LaunchCustomExcel() {
    try {
        clsWorkspacePanel* record = Record();
        clsPanelSource* source = record ? record->Source() : nullptr;
        if (!source)
            throw xl::Error(QStringLiteral("Object variable or With block variable not set"));
        // The prepared copy that custom panels are painted from.
        const QString path = source->Prepped();
        if (FileExists(path))
            return Excel_Launch(path, record->SheetName);
        MsgBox(QStringLiteral("Unable to launch custom Excel file.  [") + path +
                   QStringLiteral("] not found."),
               vbExclamation);
        return false;
    } catch (const std::exception& e) {
        LogError(kModule, QStringLiteral("LaunchCustomExcel"), ErrNum::kGeneral, ErrorText(e), true);
        return false;
    }
}

void frmPanel::Panel_Drillback() {}

void frmPanel::ClearPanel() {
    // Empties what is shown, marks the panel changed and clears the record's source.
    picPanel_->SetPicture(QImage());
    IsDirty = true;
    if (clsWorkspacePanel* record = Record())
        record->ClearSource();
}

// The panel dialogs: each is modal and answers for itself; a cancelled one marks the panel
// changed all the same.
void frmPanel::Panel_Properties(bool IsNew) {
    ShowPanelDialog<frmPanelProperties>(QStringLiteral("frmPanelProperties"), this, IsNew);
    IsDirty = true;
}

void frmPanel::Panel_Range(bool IsNew) {
    ShowPanelDialog<frmRangeRelative>(QStringLiteral("frmRangeRelative"), this, IsNew);
    IsDirty = true;
}

void frmPanel::Panel_Caption(bool IsNew) {
    ShowPanelDialog<frmCaption>(QStringLiteral("frmCaption"), this, IsNew);
    // The caption may have changed, so the title is rebuilt at once.
    SetCaption();
    IsDirty = true;
}

void frmPanel::Panel_DrillbackProperties() {
    const clsWorkspacePanel* record = Record();
    if (!record)
        return;
    // The dialog gets copies of these values, not the record.
    const int32_t sourceID = record->SourceID;
    const QString sheetName = record->SheetName;
    AskCustom(QStringLiteral("frmDrillback"), [this, sourceID, sheetName] {
        frmDrillback dialog(this);
        dialog.SourceID = sourceID;
        dialog.SheetName = sheetName;
        dialog.Show();
        // The answer is the chosen document ID.
        return QVariant(dialog.SourceDocID);
    });
}

// --- View types and scrolling ----------------------------------------------------------

void frmPanel::Panel_Autosize() {
    // Raised while the frame is resized here, so the resize event that comes back returns at once
    // from Form_Resize.
    ++resizing_;
    // The frame's borders and title bar as the frame defines them: the difference of the
    // window's outer and inner sizes is wrong while the frame is hidden or smaller than them.
    const int32_t frameX = PixelsToTwipsX(FrameExtent().width());
    const int32_t frameY = PixelsToTwipsY(FrameExtent().height());
    picPanel_->AutoSize = true;
    if (clsWorkspacePanel* record = Record())
        record->ViewType = PanelView::AutoSize;
    // With AutoSize, picPanel_ takes picTemp_'s picture and its size. The frame is then made that
    // size plus its margins; for example, a 400x300 picture with margins totalling 8 across and 38
    // down gives 408x338.
    picPanel_->SetPicture(picTemp_->Picture());
    Resize(ToInt32(picPanel_->Width() + frameX), ToInt32(picPanel_->Height() + frameY));
    picPanel_->SetLeft(0);
    picPanel_->SetTop(0);
    picFrame_->move(0, 0);
    picFrame_->resize(ClientSize());
    VScroll1_->hide();
    HScroll1_->hide();
    scrollCorner_->hide();
    if (clsWorkspacePanel* record = Record()) {
        // The outer size is stored in the record, so the panel reopens at it.
        record->pWidth = Width();
        record->pHeight = Height();
    }
    SetCaption();
    if (!IsLoad)
        IsDirty = true;
    SetViewChecks(PanelView::AutoSize);
    --resizing_;
}

void frmPanel::Panel_Crop() {
    picPanel_->AutoSize = true;
    if (clsWorkspacePanel* record = Record())
        record->ViewType = PanelView::Crop;
    picPanel_->SetPicture(picTemp_->Picture());
    picFrame_->move(0, 0);
    picFrame_->SetWidth(ScaleWidth());
    picFrame_->SetHeight(ScaleHeight());
    // A picture narrower than the frame is centred, so 200 wide in 500 sits at 150; a wider
    // picture starts at the left edge and scrolls.
    if (picPanel_->Width() < picFrame_->Width())
        picPanel_->SetLeft((picFrame_->Width() - picPanel_->Width()) / 2);
    else
        picPanel_->SetLeft(0);
    if (picPanel_->Height() < picFrame_->Height())
        picPanel_->SetTop((picFrame_->Height() - picPanel_->Height()) / 2);
    else
        picPanel_->SetTop(0);
    // The scroll bars may narrow picFrame_ by their thickness.
    SetScrollBars();
    if (!IsLoad)
        IsDirty = true;
    SetViewChecks(PanelView::Crop);
}

void frmPanel::SetScrollBars() {
    // Scroll values are 16-bit; a larger extent scrolls in coarser steps so that its end can
    // still be reached.
    auto setBar = [](QScrollBar* bar, double large, double max, double* unit) {
        *unit = 1;
        // For example, a max of 100000 gives a unit of ceil(100000 / 32767) = 4, so the bar runs
        // from 0 to 25000, and 25000 scrolls the full 100000.
        if (max > std::numeric_limits<int16_t>::max())
            *unit = std::ceil(max / std::numeric_limits<int16_t>::max());
        // Changing the range must not fire valueChanged and move the picture.
        const QSignalBlocker blocker(bar);
        bar->setMinimum(0);
        bar->setMaximum(std::max<int>(0, ToInt16(max / *unit)));
        const int16_t page = std::max<int16_t>(1, ToInt16(large / *unit));
        bar->setPageStep(page);
        // A step is a tenth of a page, and at least 1.
        bar->setSingleStep(std::max<int16_t>(1, ToInt16(page / 10.0)));
    };
    const double thickV = PixelsToTwipsX(VScroll1_->sizeHint().width());
    const double thickH = PixelsToTwipsY(HScroll1_->sizeHint().height());
    VScroll1_->resize(VScroll1_->sizeHint().width(), VScroll1_->height());
    HScroll1_->resize(HScroll1_->width(), HScroll1_->sizeHint().height());

    scrollCorner_->hide();
    // Both bars stay hidden when the picture fits both ways.
    if (picPanel_->Height() <= picFrame_->Height() && picPanel_->Width() <= picFrame_->Width()) {
        VScroll1_->hide();
        HScroll1_->hide();
        return;
    }
    // The vertical bar is needed when the picture is taller than the frame less the horizontal
    // bar's thickness, because showing one bar can make the other necessary.
    if (picFrame_->Height() - thickH >= picPanel_->Height()) {
        VScroll1_->hide();
    } else {
        // A page is 80% of the frame's height, and the range is the overflow plus the bar, with
        // 10% more: a 5000 picture, a 3000 frame and a 250 bar give (5000 + 250 - 3000) * 1.1 =
        // 2475.
        setBar(VScroll1_, picFrame_->Height() * 0.8,
               (picPanel_->Height() + thickH - picFrame_->Height()) * 1.1, &scrollUnitV_);
        VScroll1_->move(TwipsToPixelsX(picFrame_->Width() - thickV), 0);
        VScroll1_->resize(VScroll1_->width(), std::max(1, TwipsToPixelsY(picFrame_->Height() - thickH)));
        // The outer width, as the frame of the window counts it, less the bar.
        picFrame_->SetWidth(Width() - thickV);
        VScroll1_->show();
        VScroll1_->raise();
    }
    if (picFrame_->Width() - thickV >= picPanel_->Width()) {
        HScroll1_->hide();
        return;
    }
    setBar(HScroll1_, picFrame_->Width() * 0.8,
           (picPanel_->Width() + thickV - picFrame_->Width()) * 1.1, &scrollUnitH_);
    HScroll1_->move(0, TwipsToPixelsY(picFrame_->Height() - thickH));
    HScroll1_->resize(std::max(1, TwipsToPixelsX(picFrame_->Width() - thickV)), HScroll1_->height());
    picFrame_->SetHeight(Height() - thickH);
    HScroll1_->show();
    HScroll1_->raise();
    // The corner square shows only where both bars show.
    if (VScroll1_->isVisibleTo(this)) {
        scrollCorner_->setGeometry(VScroll1_->x(), HScroll1_->y(), VScroll1_->width(), HScroll1_->height());
        scrollCorner_->show();
        scrollCorner_->raise();
    }
}

// The bar's units go back to coordinates: a value of 100 with a unit of 4 puts the top at -400.
void frmPanel::VScroll1_Change() { picPanel_->SetTop(-VScroll1_->value() * scrollUnitV_); }
void frmPanel::HScroll1_Change() { picPanel_->SetLeft(-HScroll1_->value() * scrollUnitH_); }

void frmPanel::Panel_ZoomToFit() {
    VScroll1_->hide();
    HScroll1_->hide();
    scrollCorner_->hide();
    picFrame_->move(0, 0);
    picFrame_->SetWidth(ScaleWidth());
    picFrame_->SetHeight(ScaleHeight());
    // With AutoSize off, picPanel_ keeps the frame's size and the picture is stretched into it.
    picPanel_->AutoSize = false;
    picPanel_->SetLeft(0);
    picPanel_->SetTop(0);
    picPanel_->resize(picFrame_->size());
    picPanel_->AutoRedraw = true;
    if (clsWorkspacePanel* record = Record())
        record->ViewType = PanelView::Zoom;
    // The window is laid out again whenever it is loaded, shown or resized: the zoomed copy it
    // shows is made again only when the picture or the size changed.
    const QImage picture = picTemp_->Picture();
    // zoomed_ remembers the source picture, the size and the copy made; all three must still match
    // for the work to be skipped.
    if (picture.isNull() || picture.cacheKey() != zoomed_.from || picPanel_->size() != zoomed_.size ||
        picPanel_->Picture().cacheKey() != zoomed_.shown) {
        picPanel_->SetPicture(QImage());
        // The picture is drawn scaled over the whole client area, and the drawing becomes
        // picPanel_'s own picture.
        picPanel_->PaintPicture(picture, 0, 0, picPanel_->ScaleWidth(), picPanel_->ScaleHeight());
        picPanel_->SetPicture(picPanel_->Image());
        zoomed_ = {picture.cacheKey(), picPanel_->size(), picPanel_->Picture().cacheKey()};
    }
    if (!IsLoad)
        IsDirty = true;
    SetViewChecks(PanelView::Zoom);
}

void frmPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A frame laid out only now has the border and title bar the view type measured as
    // nothing while it was hidden; the layout is done again with them.
    const bool dirty = IsDirty;
    Form_Resize();
    // Showing the window is not a change by the user, so IsDirty is put back as it was.
    IsDirty = dirty;
}

void frmPanel::Form_Resize() {
    // Autosize sets the window's size, which comes back here; that pass would only repeat it.
    if (resizing_ > 0)
        return;
    clsWorkspacePanel* record = Record();
    if (!record)
        return;
    // Raised while the title is set, so a resize arriving in the meantime returns at once.
    ++resizing_;
    SetCaption();
    const PanelView view = record->ViewType;
    --resizing_;
    if (view == PanelView::AutoSize) {
        Panel_Autosize();
    } else if (view == PanelView::Crop) {
        // The picture box takes the client size before the crop or zoom layout runs.
        picPanel_->resize(ClientSize());
        Panel_Crop();
    } else if (view == PanelView::Zoom) {
        picPanel_->resize(ClientSize());
        Panel_ZoomToFit();
    }
    if (!IsLoad)
        IsDirty = true;
}

void frmPanel::ApplyDisplayMode(clsWorkspacePanel* Panel) {
    if (!Panel)
        return;
    // The stored size is applied with resizing_ raised, so the resize event doesn't lay the window
    // out in the old view; the view's own layout then follows with it lowered.
    ++resizing_;
    const PanelView view = Panel->ViewType;
    if (view == PanelView::Crop) {
        Resize(Panel->pWidth, Panel->pHeight);
        --resizing_;
        Panel_Crop();
    } else if (view == PanelView::Zoom) {
        Resize(Panel->pWidth, Panel->pHeight);
        --resizing_;
        Panel_ZoomToFit();
    } else {
        // Autosize ignores the stored size, because the picture sets it.
        --resizing_;
        Panel_Autosize();
    }
    // The title is set again now that the frame has its final width for centring.
    SetCaption();
}

// --- Mouse -----------------------------------------------------------------------------

void frmPanel::picPanel_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers /*Shift*/,
                                  double /*X*/, double /*Y*/) {
    // The right button opens the context menu; the left button toggles the selection, and only in
    // edit mode.
    if (Button == Qt::RightButton) {
        ShowPopupMenu(QCursor::pos());
    } else if (Button == Qt::LeftButton) {
        if (EditMode())
            ToggleSelected();
    }
}

void frmPanel::ShowPopupMenu(const QPoint& at) {
    frmWorkspace* main = MainWindow();
    // The clicked panel becomes the active frame before its menu opens.
    if (main && SubWindow())
        main->mdiArea()->setActiveSubWindow(SubWindow());
    setFocus();
    // The same menus that SetMultiMenus and SetPanelMenus update just before.
    const QString menuName = EditMode() ? QStringLiteral("mnuMultiPanel") : QStringLiteral("mnuPanel");
    if (EditMode())
        SetMultiMenus();
    else
        SetPanelMenus();
    if (main)
        if (QMenu* menu = main->findChild<QMenu*>(menuName))
            menu->popup(at);
}

void frmPanel::picFrame_MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, double X,
                                  double Y) {
    picPanel_MouseDown(Button, Shift, X, Y);
}

void frmPanel::picPanel_DblClick() {
    // Launching asks the source for its latest version: not while a pass is asking it.
    const frmWorkspace* main = MainWindow();
    if (!EditMode() && !(main && main->IsPassRunning()))
        Panel_Launch();
}
