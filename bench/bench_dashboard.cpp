// Timings of the dashboard as a user lives through them, each beside its goal, several samples
// each (min and median):
//   - the program started on a dashboard of 24 panels from 24 different copies of the 5 MB
//     painting bench workbook, in a process of its own as the user starts it: from the start of
//     the process to the moment every panel's picture and title bar is painted for the last time
//     (nothing more changes on the dashboard), without cached pictures (goal < 1 s) and with
//     them (goal < 250 ms, and at most 0.6 times the start without, pair by pair);
//   - refreshing a dashboard whose small workbook has a link to another workbook file, which
//     LibreOffice recalculates, after the first (goal < 1.5 s), and the longest gap between two
//     paints of the window meanwhile (it is asked to repaint every 5 ms).
// Figures only, no time is asserted; but a start that does not show every panel fails the run.
// SB_BENCH_NO_LIBREOFFICE=1 leaves out the recalculation.

#include "BenchSupport.h"
#include "DashboardBench.h"

#include "model/Globals.h"
#include "platform/workbook/Recalc.h"
#include "services/App.h"
#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsRepository.h"
#include "services/modUtilsSQL.h"
#include "windows/PictureBox.h"
#include "windows/frmPanel.h"
#include "windows/StartUp.h"
#include "windows/frmWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kPanels = 24;

// The samples of one start-up timing. A start that did not show every panel has no time worth
// the name: it is counted apart, said plainly and fails the run, never mixed into the figures.
struct Starts {
    std::vector<double> ms;
    int failed = 0;
    void Add(std::optional<double> sample) {
        if (sample)
            ms.push_back(*sample);
        else
            ++failed;
    }
    // Prints the figures and any failed starts; false when a start failed.
    bool Print(const char* what, const char* goal) const {
        bench::PrintSamples(what, ms, "ms", goal);
        if (failed > 0)
            std::printf("  FAILED: %d of %zu starts did not show all %d panels\n", failed, ms.size() + failed,
                        kPanels);
        return failed == 0;
    }
};

int32_t AddSource(const QString& folder, const QString& file, const QString& type) {
    return bench::Insert(QStringLiteral("INSERT INTO DsbPanelSource(FullPath, DestFolder, NewestFile, Mask, UpdateType, "
                                 "CheckEveryNMin, LastChecked) VALUES (?, ?, ?, ?, ?, 60, ?)"),
                  {folder + QLatin1Char('/') + file, folder + QLatin1Char('/'), file, file, type,
                   db::ToStoredDateTime(QDateTime::currentDateTime().addDays(1))});
}

void AddPanel(int32_t workspace, int32_t source, const QString& sheet, const QString& range, int i) {
    bench::Insert(QStringLiteral("INSERT INTO DsbSavedPanel(WorkspaceID, SourceID, ContentType, IsCustom, SheetName, "
                          "PicRange, [Left], [Top], Width, Height, ViewType, Caption) "
                          "VALUES (?, ?, 'S', 'N', ?, ?, ?, ?, 3000, 2000, 'Z', ?)"),
           {workspace, source, sheet, range + QStringLiteral("``"), 3000 * (i % 6), 2000 * (i / 6),
            QStringLiteral("Panel %1").arg(i + 1)});
}

void ClearCache() {
    QDir panels(GetPanelsFolder());
    for (const QString& f : panels.entryList({QStringLiteral("*.bmp")}, QDir::Files))
        panels.remove(f);
}

using Clock = std::chrono::steady_clock;

qint64 Now() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

bool InPanelFrame(QObject* object) {
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return true;
    return false;
}

// Run with --start <program folder>: the program's start-up in this process, as the user
// starts it. Prints the steady clock's time at the last paint of a panel window (its picture or
// its title bar) once the dashboard is open and nothing of it was painted for a while, and how
// many panels show a picture.
int StartChild(const QString& folder) {
    App::SetPath(folder);
    PromptScript::Enable();  // a message box would wait for nobody
    struct LastPanelPaint : QObject {
        qint64 at = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && InPanelFrame(watched))
                at = Now();
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    if (!StartProgram())
        return 1;
    const qint64 started = Now();
    size_t shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmWorkspace* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* main = qobject_cast<frmWorkspace*>(w))
                window = main;
        shown = 0;
        if (window && !window->IsPassRunning())
            for (frmPanel* panel : window->PanelWindows())
                shown += panel->Frame()->isVisible() && !panel->picTemp()->Picture().isNull() ? 1 : 0;
        const bool quiet = paints.at > 0 && Now() - paints.at > 300'000'000;
        if ((shown == size_t(kPanels) && quiet) || Now() - started > 60'000'000'000)
            QCoreApplication::quit();
    });
    poll.start(10);
    QCoreApplication::exec();
    std::printf("%lld %zu\n", static_cast<long long>(paints.at), shown);
    return 0;
}

// One start of the program in a process of its own: milliseconds from the process's start to
// the last paint of a panel window; none when not every panel showed.
std::optional<double> ProgramStart(const QString& folder) {
    QProcess child;
    const qint64 start = Now();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start"), folder});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return std::nullopt;
    const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (figures.size() != 2 || figures[1].toInt() != kPanels)
        return std::nullopt;
    return double(figures[0].toLongLong() - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--start")
        return StartChild(QString::fromLocal8Bit(argv[2]));
    const QString big = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString bench = big + QStringLiteral("/painting_bench.xlsx");
    if (!QFileInfo::exists(bench)) {
        std::printf("Dashboard benchmarks: %s is missing\n", qPrintable(bench));
        return 1;
    }
    QTemporaryDir dir;
    if (!bench::StartProgramFolder(dir.path())) {
        std::printf("Dashboard benchmarks: the repository could not be made\n");
        return 1;
    }
    PromptScript::Enable();  // a message box would wait for nobody
    std::printf("Dashboard benchmarks (%d panels from %d copies of %s, %.1f MB each)\n", kPanels, kPanels,
                qPrintable(QFileInfo(bench).fileName()), QFileInfo(bench).size() / 1e6);

    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const int32_t dashboard =
        bench::Insert(QStringLiteral("INSERT INTO DsbSavedWorkspace(Name, LastUpdated) VALUES ('Bench', ?)"),
               {db::ToStoredDateTime(QDateTime::currentDateTime())});
    for (int i = 0; i < kPanels; ++i) {
        const QString name = QStringLiteral("Book%1.xlsx").arg(i + 1);
        QFile::copy(bench, books + QLatin1Char('/') + name);
        AddPanel(dashboard, AddSource(books, name, QStringLiteral("default")), QStringLiteral("Report"),
                 QStringLiteral("A2:L31"), i);
    }

    // Cold and cached starts taken in turn, so that a busy moment weighs on both.
    Starts cold, cached;
    std::vector<double> ratios;
    for (int i = 0; i < 7; ++i) {
        ClearCache();
        const std::optional<double> c = ProgramStart(dir.path());
        const std::optional<double> w = ProgramStart(dir.path());
        cold.Add(c);
        cached.Add(w);
        if (c && w)
            ratios.push_back(*w / *c);
    }
    const bool coldShown = cold.Print("program start to every panel and title final, no cache", "< 1000 ms");
    const bool cachedShown = cached.Print("the same, 24 cached pictures", "< 250 ms");
    bench::PrintSamples("cached start / start without a cache, pair by pair", ratios, "x", "<= 0.6");
    const int exitCode = coldShown && cachedShown ? 0 : 1;

    if (qEnvironmentVariableIsSet("SB_BENCH_NO_LIBREOFFICE") ||
        QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        std::printf("  recalculation: left out (no soffice, or SB_BENCH_NO_LIBREOFFICE)\n");
        return exitCode;
    }
    const QString links = dir.filePath(QStringLiteral("links"));
    QDir().mkpath(links);
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral(SB_SOURCE_DIR "/tests/fixtures/make_refresh_workbooks.py"), links}) != 0) {
        std::printf("  recalculation: the linked workbooks could not be made (python3-openpyxl)\n");
        return exitCode;
    }
    gDB->Execute(QStringLiteral("UPDATE DsbSavedWorkspace SET LastUpdated = ? WHERE ID = ?"),
                 {db::ToStoredDateTime(QDateTime::currentDateTime().addDays(-1)), dashboard});
    const int32_t linked =
        bench::Insert(QStringLiteral("INSERT INTO DsbSavedWorkspace(Name, LastUpdated) VALUES ('Links', ?)"),
               {db::ToStoredDateTime(QDateTime::currentDateTime())});
    AddPanel(linked, AddSource(links, QStringLiteral("Report.xlsx"), QStringLiteral("refresh")),
             QStringLiteral("Report"), QStringLiteral("A1:B1"), 0);
    QElapsedTimer t;
    t.start();
    auto* window = new frmWorkspace;
    window->show();
    window->Form_Activate();  // the first recalculation starts LibreOffice
    std::printf("  first open, LibreOffice started: %.0f ms\n", double(t.elapsed()));
    bench::PaintClock paints(window->mdiArea()->viewport());
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [window] { window->mdiArea()->viewport()->update(); });
    repaint.start(5);
    std::vector<double> refresh, gaps;
    QAction* refreshAction = window->findChild<QAction*>(QStringLiteral("mnuWorkspaceRefresh"));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        paints.Reset();
        t.restart();
        refreshAction->trigger();
        refresh.push_back(double(t.nsecsElapsed()) / 1e6);
        gaps.push_back(double(paints.Longest()));
    }
    repaint.stop();
    bench::PrintSamples("refresh of a workbook linked to another, after the first", refresh, "ms", "< 1500 ms");
    bench::PrintSamples("longest gap between two paints during that refresh", gaps, "ms",
                        "(window repainting throughout)");
    if (!PromptScript::Messages().isEmpty())
        std::printf("  messages: %s\n", qPrintable(PromptScript::Messages().join(QStringLiteral(" / "))));
    delete window;
    gWorkspace.reset();
    gSources.reset();
    xl::StopRecalculation();
    return exitCode;
}
