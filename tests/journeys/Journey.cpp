/*
 * Drives one journey test from a private temporary root. SetUp builds the folder tree, the
 * LibreOffice profile and an xdg-open default that records opened files, then starts the desktop
 * that the window, key and screen steps go through. LibreOffice runs in two ways: headless, to
 * save workbooks again in one batch, or as a Calc window driven by keys. Sheetbeacon is copied
 * from the build into its own folder with a fresh repository, and it starts with an environment
 * that points into the same root. Waits go through Step, which polls against a deadline and on
 * timeout calls Fail, the shared place that saves a numbered screenshot and the program's log
 * tail. Calc must be started before CopyCells, CopyChart or EditAndSave, and StartProgram must run
 * before any menu or dialog step, because those steps act on the window handles that the starts
 * store.
 */
#include "Journey.h"

#include "FixtureTools.h"
#include "RepositoryReads.h"
#include "TestSupport.h"

#include "platform/workbook/Workbook.h"
#include "services/modUtilsSQL.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

namespace {

// The desktop's application for workbooks in the journeys: it records what it was given to open.
// The program hands files over through the real xdg-open, which finds it as the default.
const char kOpenRecorder[] = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$SB_JOURNEY_OPENED\"\n";
// The spreadsheet MIME type named by both the desktop entry and mimeapps.list written in SetUp, so
// that xdg-open picks the recorder for workbooks.
const char kWorkbookType[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Clipboard target prefix for Calc's cell link; CopyCells splits that target's data at NUL bytes
// and compares its third field with the expected link item.
const QString kLinkFormat = QStringLiteral("application/x-openoffice-link");
// Clipboard target prefix CopyChart looks for; a target counts as a chart only when its name also
// contains kChartClass, compared without regard to case.
const QString kDescriptorFormat = QStringLiteral("application/x-openoffice-objectdescriptor-xml");
const QString kChartClass = QStringLiteral("12DCAE26-281F-416F-A234-C3086127382E");

// Makes a file-name part for screenshots from a failure message: the first 60 characters,
// lower-cased, with each run of characters other than a-z and 0-9 turned into one hyphen; 'Calc
// shows Book.xlsx: not within 240 s' gives 'calc-shows-book-xlsx-not-within-240-s'. Leading or
// trailing hyphens are kept.
QString Slug(const QString& text) {
    QString s = text.left(60).toLower();
    s.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return s;
}

// Anchored window-title pattern for Calc showing `file`; the name is escaped so its dots match
// only dots, so 'Book.xlsx' gives ^Book\.xlsx - LibreOffice Calc$.
QString Title(const QString& file) {
    return QLatin1Char('^') + QRegularExpression::escape(file) + QStringLiteral(" - LibreOffice Calc$");
}

}  // namespace

void Journey::SetUp() {
    // Fails before any folder is made when a needed tool is absent, with MissingTool's message.
    const std::string missing = journey::MissingTool();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_TRUE(root_.isValid());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Evidence goes under the build tree as Suite.Test, outside the temporary root, so it outlives
    // the test; it is emptied first so screenshots of an earlier run never mix in.
    evidence_ = QStringLiteral(SB_BINARY_DIR "/Testing/journeys/") + QLatin1String(test->test_suite_name()) +
                QLatin1Char('.') + QLatin1String(test->name());
    QDir(evidence_).removeRecursively();
    QDir().mkpath(evidence_);
    // The layout later steps rely on: work holds workbooks, home and its XDG folders serve both
    // programs, openpyxl receives generated workbooks and profile/user is LibreOffice's private
    // profile.
    for (const char* folder : {"work", "home/.config", "home/.local/share/applications", "tmp", "run", "stubs",
                               "openpyxl", "profile/user"})
        ASSERT_TRUE(QDir().mkpath(root_.filePath(QLatin1String(folder))));
    // The runtime folder is made owner-only, the mode the XDG base directory rules require of
    // XDG_RUNTIME_DIR, which ProgramEnvironment points here.
    QFile::setPermissions(root_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The profile settings exist before any LibreOffice start; headless and windowed runs both use
    // this profile.
    testsupport::WriteBytes(
        root_.filePath(QStringLiteral("profile/user/registrymodifications.xcu")), journey::CalcProfileSettings());
    testsupport::WriteScript(root_.filePath(QStringLiteral("stubs/record-open")), kOpenRecorder);
    // A hidden desktop entry runs the recorder with the file as its argument, and mimeapps.list
    // makes it the default for workbooks; with XDG_DATA_HOME and XDG_CONFIG_HOME pointing here,
    // the program's xdg-open lands in opened.txt.
    testsupport::WriteText(root_.filePath(QStringLiteral("home/.local/share/applications/journey-open.desktop")),
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=Journey recorder\nExec=") +
                               root_.filePath(QStringLiteral("stubs/record-open")) +
                               QStringLiteral(" %f\nMimeType=") + QLatin1String(kWorkbookType) +
                               QStringLiteral(";\nNoDisplay=true\n"));
    testsupport::WriteText(root_.filePath(QStringLiteral("home/.config/mimeapps.list")),
                           QStringLiteral("[Default Applications]\n") + QLatin1String(kWorkbookType) +
                               QStringLiteral("=journey-open.desktop\n"));
    QString why;
    // The desktop must be up before the test body runs; its error text is shown on failure.
    ASSERT_TRUE(desk_.Start(root_.filePath(QStringLiteral("x")), &why)) << why.toStdString();
}

void Journey::TearDown() {
    // How the desktop looked at the end, for whoever reads the test's output.
    if (!desk_.Display().isEmpty())
        desk_.Screen().save(evidence_ + QStringLiteral("/last.png"));
    // The program and Calc are stopped before the desktop they draw on; the screenshot above is
    // taken first because it needs the running display.
    program_.Stop();
    calc_.Stop();
    desk_.Stop();
    // A failed journey keeps what the programs said, beside its screenshots.
    if (HasFailure())
        for (const char* name : {"program.out", "calc.log"})
            QFile::copy(root_.filePath(QLatin1String(name)), evidence_ + QLatin1Char('/') + QLatin1String(name));
}

bool Journey::Step(const QString& what, int seconds, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // done is tried before the deadline is checked, so a condition already true succeeds at once,
    // and it is tried again after every 250 ms sleep; with seconds=60 the step fails on the first
    // check past 60000 ms. The qint64 product keeps large timeouts from overflowing int.
    while (!done()) {
        if (clock.elapsed() > qint64(seconds) * 1000) {
            // Fail records the evidence without stopping the test; callers stop by returning this
            // false.
            Fail(what + QStringLiteral(": not within %1 s").arg(seconds));
            return false;
        }
        QThread::msleep(250);
    }
    return true;
}

void Journey::Fail(const QString& what) {
    // Screenshot names count up through shots_, shared with Render, zero-padded to two digits:
    // number 3 taken for 'Calc shows X' gives 03-calc-shows-x.png in the evidence folder.
    const QString shot = QStringLiteral("%1/%2-%3.png").arg(evidence_).arg(++shots_, 2, 10, QLatin1Char('0')).arg(Slug(what));
    desk_.Screen().save(shot);
    // ADD_FAILURE is non-fatal: the test body goes on, and the caller decides how to stop.
    ADD_FAILURE() << what.toStdString() << "\nScreenshot: " << shot.toStdString()
                  << "\nLibreOffice's output: " << root_.filePath(QStringLiteral("calc.log")).toStdString()
                  << "\nThe program's log:\n"
                  << LogTail().toStdString();
}

QString Journey::LogTail() const {
    // Read from the copied program folder; a missing or empty log reads as (empty).
    QString log = testsupport::ReadText(ProgramFolder() + QStringLiteral("/Sheetbeacon.log"));
    if (log.isEmpty())
        return QStringLiteral("(empty)");
    const QStringList lines = log.split(QLatin1Char('\n'));
    // Keeps the last 120 lines; std::max gives 0 for shorter logs, so a 50-line log is shown
    // whole.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 120)).join(QLatin1Char('\n'));
}

QString Journey::Home() const { return root_.filePath(QStringLiteral("home")); }

QString Journey::Work(const QString& name) const { return root_.filePath(QStringLiteral("work/") + name); }

QString Journey::CalcMadeWorkbook(const QString& name) {
    // The build's file is never handed out directly; each journey works on its own copy in Work().
    const QString made = testsupport::CalcMade(name);
    if (!QFileInfo::exists(made)) {
        Fail(QStringLiteral("not made: ") + made +
             QStringLiteral(": the build makes it in LibreOffice Calc's window (Debian packages "
                            "libreoffice-calc, xvfb, python3-uno)"));
        return QString();
    }
    const QString copy = Work(name);
    // QFile::copy does not overwrite, so an earlier copy is removed first.
    QFile::remove(copy);
    if (!QFile::copy(made, copy)) {
        Fail(QStringLiteral("could not copy ") + made);
        return QString();
    }
    // The copy is set to owner read and write whatever mode the build's file had, so Calc can save
    // over it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

void Journey::Screenshot(const QString& name) { desk_.Screen().save(evidence_ + QLatin1Char('/') + name + QStringLiteral(".png")); }

QProcessEnvironment Journey::CalcEnvironment() const {
    // Built on the desktop's environment, with the journey home and LibreOffice's plain X11 'gen'
    // backend.
    QProcessEnvironment env = desk_.Environment();
    env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gen"));
    return env;
}

QProcessEnvironment Journey::ProgramEnvironment() const {
    QProcessEnvironment env = desk_.Environment();
    // The program runs on X through xcb, with its home, temporary files and runtime folder inside
    // the root.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("TMPDIR"), root_.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("run")));
    // xdg-open as on a plain X desktop: the applications and defaults of this home only.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_.filePath(QStringLiteral("home/.local/share")));
    // Desktop-session variables are dropped so xdg-open takes its generic path, which reads the
    // mimeapps.list and desktop entry written in SetUp; BROWSER goes too.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        env.remove(QLatin1String(name));
    // Where the recorder script appends what it was asked to open; OpenedDocuments reads it.
    env.insert(QStringLiteral("SB_JOURNEY_OPENED"), root_.filePath(QStringLiteral("opened.txt")));
    // Inserted last, so a variable set through SetProgramVariable overrides the same name set
    // above.
    env.insert(programVariables_);
    return env;
}

void Journey::SetProgramVariable(const QString& name, const QString& value) {
    // Environments are built when a process starts, so a value set here takes effect from the next
    // LaunchProgram or Render.
    programVariables_.insert(name, value);
}

// --- LibreOffice ----------------------------------------------------------------------------

bool Journey::MakeWorkbooks() {
    const QString made = root_.filePath(QStringLiteral("openpyxl"));
    // The fixture script writes its workbooks into the openpyxl folder; a non-empty answer is its
    // error, reported without a screenshot.
    const QString why = testsupport::RunFixtureScript(QStringLiteral("make_journey_workbooks.py"), {made});
    if (!why.isEmpty()) {
        ADD_FAILURE() << why.toStdString();
        return false;
    }
    QList<std::pair<QString, QString>> copies;
    // Every .xlsx the script made goes to Work() under the same name; with none, the batch below
    // has nothing to do and answers true.
    for (const QString& name : QDir(made).entryList({QStringLiteral("*.xlsx")}, QDir::Files))
        copies.append({made + QLatin1Char('/') + name, Work(name)});
    return SaveWithLibreOffice(copies);
}

bool Journey::SaveWithLibreOffice(const QString& source, const QString& target) {
    return SaveWithLibreOffice({{source, target}});
}

bool Journey::SaveWithLibreOffice(const QList<std::pair<QString, QString>>& copies) {
    // The output folder is emptied first: a converted file existing is the only sign of success,
    // so a leftover would count as saved.
    const QString out = root_.filePath(QStringLiteral("converted"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // LibreOffice names its output after the source's file name, inside the output folder.
    const auto converted = [&](const QString& source) {
        return out + QLatin1Char('/') + QFileInfo(source).fileName();
    };
    // Recomputed from disk on every call, so the loop condition, the second start's arguments and
    // the final check each see what has been saved by then.
    const auto unsaved = [&] {
        QStringList sources;
        for (const auto& [source, target] : copies)
            if (!QFileInfo::exists(converted(source)))
                sources.append(source);
        return sources;
    };
    // One LibreOffice start for all of them: each cold start costs seconds. One that dies while
    // it sets up its profile gets one more start, for what it had not saved yet.
    for (int attempt = 1; attempt <= 2 && !unsaved().isEmpty(); ++attempt) {
        QProcess p;
        p.setProcessEnvironment(CalcEnvironment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Both attempts and the later windowed Calc append to the same calc.log, which TearDown
        // keeps on failure.
        p.setStandardOutputFile(root_.filePath(QStringLiteral("calc.log")), QIODevice::Append);
        // With sources A and B, where the first start saves only A, the second start is given B
        // alone.
        p.start(testsupport::Soffice(),
                QStringList{
                    QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("--nologo"),
                    QStringLiteral("-env:UserInstallation=") +
                        QUrl::fromLocalFile(root_.filePath(QStringLiteral("profile"))).toString(),
                    QStringLiteral("--convert-to"), QStringLiteral("xlsx:Calc MS Excel 2007 XML"),
                    QStringLiteral("--outdir"), out} +
                    unsaved());
        // A run still going after five minutes is killed and reaped; the files it did save still
        // count.
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    const QStringList failed = unsaved();
    if (!failed.isEmpty()) {
        Fail(QStringLiteral("LibreOffice did not save ") + failed.join(QStringLiteral(", ")));
        return false;
    }
    for (const auto& [source, target] : copies) {
        // rename does not replace an existing file, so the target is removed first; a file that
        // cannot be moved ends the batch with a failure.
        QFile::remove(target);
        if (!QFile::rename(converted(source), target)) {
            Fail(QStringLiteral("cannot move LibreOffice's copy of ") + source +
                 QStringLiteral(" to ") + target);
            return false;
        }
    }
    return true;
}

bool Journey::StartCalc(const QString& workbook) {
    // Calc opens the workbook in a window with the same private profile as the headless saves.
    if (!calc_.Start(testsupport::Soffice(),
                     {QStringLiteral("--calc"), QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                      QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(root_.filePath(QStringLiteral("profile"))).toString(),
                      workbook},
                     CalcEnvironment(), root_.filePath(QStringLiteral("calc.log")))) {
        Fail(QStringLiteral("LibreOffice Calc did not start: ") + calc_.Error());
        return false;
    }
    const QString title = Title(QFileInfo(workbook).fileName());
    // Up to 240 s for a cold start until a window titled for that file appears; the first match
    // becomes calcWindow_, the handle the later Calc steps activate.
    if (!Step(QStringLiteral("Calc shows ") + QFileInfo(workbook).fileName(), 240,
              [&] { return !desk_.Windows(title).isEmpty(); }))
        return false;
    calcWindow_ = desk_.Windows(title).constFirst();
    // Beside the program's window, so that both are seen whole.
    desk_.Place(calcWindow_, QRect(1010, 0, 900, 1000));
    // The answer is whether Calc could be brought to the front.
    return desk_.Activate(calcWindow_);
}

bool Journey::QuitCalc() {
    // ctrl+q is sent only when a Calc window is known and can be activated; otherwise the wait
    // below decides alone.
    if (!calcWindow_.isEmpty() && desk_.Activate(calcWindow_))
        desk_.Keys({QStringLiteral("ctrl+q")});
    // Every workbook was saved: nothing asks, and LibreOffice ends.
    const bool ended = calc_.WaitForExit(120000);
    // Stopped and forgotten even when it did not end, so a later StartCalc begins afresh.
    calc_.Stop();
    calcWindow_.clear();
    if (!ended)
        Fail(QStringLiteral("LibreOffice Calc did not end after ctrl+q"));
    return ended;
}

bool Journey::CopyCells(const QString& reference, const QString& linkItem) {
    if (!desk_.Activate(calcWindow_))
        return false;
    // The Name Box takes a reference; Return selects it.
    desk_.Keys({QStringLiteral("Escape"), QStringLiteral("ctrl+shift+F5"), QStringLiteral("ctrl+a")});
    // Escape first leaves any edit in progress, and ctrl+a makes the typed reference replace the
    // box's text.
    desk_.Type(reference);
    desk_.Keys({QStringLiteral("Return"), QStringLiteral("ctrl+c")});
    // Only the first target with the link prefix is examined: its data split at NUL bytes must
    // have `linkItem` as third field; value(2) gives an empty array when there are fewer fields,
    // which fails the comparison. Fields a, b, c compare c.
    return Step(QStringLiteral("Calc offers the link to ") + linkItem + QStringLiteral(" on the clipboard"), 60, [&] {
        for (const QString& target : desk_.ClipboardTargets())
            if (target.startsWith(kLinkFormat))
                return desk_.Clipboard(target).split('\0').value(2) == linkItem.toUtf8();
        return false;
    });
}

bool Journey::CopyChart(QRgb color) {
    if (!desk_.Activate(calcWindow_))
        return false;
    // Escape leaves a selection or edit before the chart is looked for on the screen.
    desk_.Keys({QStringLiteral("Escape")});
    std::optional<QPoint> bar;
    // The colour is shown without alpha as six hex digits: 0xFF00FF reads #ff00ff. Each poll takes
    // a new screenshot and searches only inside Calc's window.
    if (!Step(QStringLiteral("Calc shows the chart's colour #%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')), 60, [&] {
            bar = journey::FindColor(desk_.Screen(), color, desk_.Geometry(calcWindow_));
            return bar.has_value();
        }))
        return false;
    // Clicks 3 pixels right of and below the first pixel found.
    desk_.Click(*bar + QPoint(3, 3));
    desk_.Keys({QStringLiteral("ctrl+c")});
    // Done when a descriptor target whose name carries the chart class appears.
    return Step(QStringLiteral("Calc offers the chart on the clipboard"), 60, [&] {
        for (const QString& target : desk_.ClipboardTargets())
            if (target.startsWith(kDescriptorFormat) && target.contains(kChartClass, Qt::CaseInsensitive))
                return true;
        return false;
    });
}

bool Journey::EditAndSave(const QString& workbook, const QString& sheet, const QString& cell,
                          const QString& text) {
    // Taken before any key is sent, so only a save made by this call moves the time past it.
    const QDateTime before = QFileInfo(workbook).lastModified();
    if (!desk_.Activate(calcWindow_))
        return false;
    desk_.Keys({QStringLiteral("Escape"), QStringLiteral("ctrl+shift+F5"), QStringLiteral("ctrl+a")});
    // With its sheet: the Name Box takes a bare cell on the sheet shown.
    desk_.Type(QStringLiteral("$") + sheet + QLatin1Char('.') + cell);
    desk_.Keys({QStringLiteral("Return")});
    desk_.Type(text);
    desk_.Keys({QStringLiteral("Return"), QStringLiteral("ctrl+s")});
    // Done only when the file is newer and its cell, read back through xl::Application, holds
    // exactly `text`; sheet Data and cell B2 are typed as $Data.B2.
    return Step(QStringLiteral("Calc saved ") + text + QStringLiteral(" in ") + cell, 120, [&] {
        if (QFileInfo(workbook).lastModified() <= before)
            return false;
        try {
            xl::Application app;
            return app.Workbooks().Open(workbook)->Sheets().Item(sheet)->Range(cell).Text() == text;
        } catch (const std::exception&) {
            return false;  // still being written
        }
    });
}

// --- Sheetbeacon ----------------------------------------------------------------------------

QString Journey::ProgramFolder() const { return root_.filePath(QStringLiteral("program")); }

bool Journey::StartProgram() {
    // The program folder as the build makes it, with an empty repository of its own.
    const QString folder = ProgramFolder();
    QDir().mkpath(folder);
    const QSet<QString> userFiles{QStringLiteral("Sheetbeacon.pvdu"), QStringLiteral("Sheetbeacon.INI"),
                                  QStringLiteral("Sheetbeacon.log")};
    // Every file of the build's bin folder is copied except the three user files, so the
    // repository, the INI and the log start fresh for each journey.
    for (const QFileInfo& file : QDir(QStringLiteral(SB_BINARY_DIR "/bin")).entryInfoList(QDir::Files))
        if (!userFiles.contains(file.fileName()))
            QFile::copy(file.absoluteFilePath(), folder + QLatin1Char('/') + file.fileName());
    QFile::setPermissions(folder + QStringLiteral("/Sheetbeacon"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A new repository file is made before the first launch; Repository() later opens this same
    // file.
    testsupport::MakeRepository(folder + QStringLiteral("/Sheetbeacon.pvdu"));
    if (!LaunchProgram())
        return false;
    // A first start: an empty dashboard and the tips window, which the user closes.
    if (!Answer(QStringLiteral("^Startup Tip$"), {QStringLiteral("Escape")}) ||
        !Step(QStringLiteral("the tips window closes"), 30,
              [&] { return desk_.Windows(QStringLiteral("^Startup Tip$")).isEmpty(); }) ||
        !Step(QStringLiteral("the main window"), 60,
              [&] { return !desk_.Windows(QStringLiteral("^Sheetbeacon - Untitled$")).isEmpty(); }))
        return false;
    // The untitled main window is placed at the left, beside Calc's area, and its handle is what
    // menus and dialogs use.
    mainWindow_ = desk_.Windows(QStringLiteral("^Sheetbeacon - Untitled$")).constFirst();
    desk_.Place(mainWindow_, QRect(0, 0, 1000, 1000));
    return desk_.Activate(mainWindow_);
}

bool Journey::LaunchProgram() {
    // Output goes to program.out, kept by TearDown on failure; the environment is rebuilt here, so
    // variables set since the last start apply.
    if (!program_.Start(ProgramFolder() + QStringLiteral("/Sheetbeacon"), {}, ProgramEnvironment(),
                        root_.filePath(QStringLiteral("program.out")))) {
        Fail(QStringLiteral("Sheetbeacon did not start: ") + program_.Error());
        return false;
    }
    return true;
}

bool Journey::RestartProgram(const QString& title) {
    // Neither the folder nor the repository is remade, so what the program stored is kept; no tips
    // window is expected, and the window is not placed again.
    if (!LaunchProgram() ||
        !Step(QStringLiteral("the main window ") + title, 60, [&] { return !desk_.Windows(title).isEmpty(); }))
        return false;
    mainWindow_ = desk_.Windows(title).constFirst();
    return desk_.Activate(mainWindow_);
}

bool Journey::ProgramEnds() {
    // Waited for, not looked at: its end is noticed only while it is waited for.
    return Step(QStringLiteral("the program ends"), 60, [&] { return program_.WaitForExit(200); });
}

QRect Journey::MainWindow() const { return desk_.Geometry(mainWindow_); }

bool Journey::Menu(const QString& letter, const QStringList& moves) {
    // Return is appended to the moves; nothing is pressed when the menu did not open.
    return OpenMenu(letter).has_value() && desk_.Keys(moves + QStringList{QStringLiteral("Return")});
}

std::optional<QRect> Journey::OpenMenu(const QString& letter) {
    if (!desk_.Activate(mainWindow_))
        return std::nullopt;
    // The pointer out of the way: an item under it would be highlighted.
    desk_.Xdo({QStringLiteral("mousemove"), QString::number(desk_.kWidth - 1), QString::number(desk_.kHeight - 1)});
    // Pictures are compared inside the main window only, and the result is translated to screen
    // coordinates at the end.
    const QRect area = MainWindow();
    // A menu closed with Escape leaves the menu bar in its keyboard mode, in which the next
    // alt+letter only ends that mode; the user presses it once more. A menu is open when more
    // than the menu bar's own line changed.
    QRect changed;
    QImage last;
    // Up to three alt+letter presses, each watched for 5 s at 200 ms; a change at least 60 pixels
    // tall counts as an open menu. Each attempt compares against a picture taken just before its
    // own key press.
    for (int attempt = 1; attempt <= 3 && changed.height() < 60; ++attempt) {
        const QImage before = desk_.Screen().copy(area);
        desk_.Keys({QStringLiteral("alt+") + letter});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && changed.height() < 60) {
            QThread::msleep(200);
            last = desk_.Screen().copy(area);
            changed = journey::Difference(before, last);
        }
        if (changed.height() >= 60) {
            // Looked at twice, it stays as it is: drawn whole.
            if (!Step(QStringLiteral("the menu alt+") + letter + QStringLiteral(" is drawn"), 30, [&] {
                    const QImage now = desk_.Screen().copy(area);
                    const bool still = now == last;
                    last = now;
                    return still;
                }))
                return std::nullopt;
            // Measured against the settled picture, not the first change seen, so a menu still
            // unfolding at that moment is covered whole.
            return journey::Difference(before, last).translated(area.topLeft());
        }
    }
    // Reached after three presses without a tall enough change.
    Fail(QStringLiteral("the menu alt+") + letter + QStringLiteral(" does not open"));
    return std::nullopt;
}

QImage Journey::MenuPicture(const QString& letter) {
    // An empty image when the menu did not open; the failure is already recorded.
    const std::optional<QRect> menu = OpenMenu(letter);
    if (!menu)
        return {};
    const QImage picture = desk_.Screen().copy(*menu);
    // Escape closes the menu, leaving the menu bar in the keyboard mode that OpenMenu copes with.
    desk_.Keys({QStringLiteral("Escape")});
    return picture;
}

bool Journey::Paste() {
    // New is the first item and Exit the last: up from New wraps to Exit, Layout Mode, Paste.
    return Menu(QStringLiteral("d"), {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up")});
}

bool Journey::SaveDashboard(const QString& name) {
    // Down from New: Open, Rename, Save.
    return Menu(QStringLiteral("d"), QStringList(3, QStringLiteral("Down"))) &&
           Answer(QStringLiteral("^Save [Dd]ashboard"), {QStringLiteral("Return")}, name);
}

bool Journey::RefreshDashboard() {
    // Down from Save: Save As, Publish, Refresh.
    return Menu(QStringLiteral("d"), QStringList(6, QStringLiteral("Down")));
}

bool Journey::Answer(const QString& titlePattern, const QStringList& keys, const QString& text) {
    // Up to 120 s for the window; when several match, the last one listed is activated.
    if (!Step(QStringLiteral("a window titled ") + titlePattern, 120,
              [&] { return !desk_.Windows(titlePattern).isEmpty(); }))
        return false;
    if (!desk_.Activate(desk_.Windows(titlePattern).constLast()))
        return false;
    // ctrl+a first, so the typed text replaces what the field holds; with no text the field is
    // left as it is.
    if (!text.isEmpty()) {
        desk_.Keys({QStringLiteral("ctrl+a")});
        desk_.Type(text);
    }
    return desk_.Keys(keys);
}

bool Journey::RightClickBackground(const QPoint& at) {
    if (!desk_.Activate(mainWindow_))
        return false;
    // Button 3 is the right button; `at` is relative to the main window's top-left, so (200, 150)
    // on the window placed at the origin clicks screen point (200, 150).
    desk_.Click(MainWindow().topLeft() + at, 3);
    return desk_.Keys({QStringLiteral("Escape")});
}

QImage Journey::Render(const QString& workbook, const QString& sheet, const QString& what) {
    // Output is numbered through shots_, the counter Fail also uses, so names never repeat within
    // a journey.
    const QString out = root_.filePath(QStringLiteral("render-%1.png").arg(++shots_));
    QProcess p;
    // Runs with the program's environment, scale variables included, so it paints as the program
    // would on this display.
    p.setProcessEnvironment(ProgramEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(SB_BINARY_DIR "/tools/render-range"), {workbook, sheet, what, out});
    // A timeout or a non-zero exit gives an empty image and a failure with the tool's merged
    // output.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "render-range " << workbook.toStdString() << " " << what.toStdString() << ": "
                      << p.readAll().toStdString();
        return {};
    }
    // Converted to 32-bit RGB; a missing output file gives a null image, which WaitOnScreen
    // rejects.
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> Journey::WaitOnScreen(const QString& what, const QImage& picture, int seconds) {
    std::optional<QRect> where;
    // A null picture, as Render or MenuPicture return on failure, fails at once instead of
    // polling.
    if (picture.isNull()) {
        Fail(QStringLiteral("no picture to look for: ") + what);
        return std::nullopt;
    }
    if (!Step(what, seconds, [&] {
            // Each poll searches a fresh screenshot; a hit gives Find's top-left with the
            // picture's size.
            if (const auto at = journey::Find(desk_.Screen(), picture))
                where = QRect(*at, picture.size());
            return where.has_value();
        }))
        return std::nullopt;
    return where;
}

std::unique_ptr<db::Database> Journey::Repository() const {
    // Each call opens its own connection; Number and Text use it for one query and drop it at
    // once.
    return db::Database::Open(ProgramFolder() + QStringLiteral("/Sheetbeacon.pvdu"), DatabaseKey(kConnectString));
}

qint64 Journey::Number(const QString& sql, const QVariantList& params) const {
    return testsupport::Scalar(*Repository(), sql, params);
}

QString Journey::Text(const QString& sql, const QVariantList& params) const {
    return testsupport::TextOf(*Repository(), sql, params);
}

QString Journey::CachePath(qint64 panelID) const {
    // One cache picture per panel: panel 42 is Panels/42.bmp in the program folder.
    return ProgramFolder() + QStringLiteral("/Panels/%1.bmp").arg(panelID);
}

QStringList Journey::OpenedDocuments() const {
    QStringList opened;
    // The recorder writes one line per argument; empty lines are skipped, and file: URLs become
    // local paths with their escapes decoded, while other lines are kept as written.
    for (const QString& line :
         testsupport::ReadText(root_.filePath(QStringLiteral("opened.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        opened << (line.startsWith(QLatin1String("file:")) ? QUrl(line).toLocalFile() : line);
    return opened;
}
