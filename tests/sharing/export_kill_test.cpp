// An export killed with a real kill -9 at any moment of its work, and an export onto a real full
// disk: the chosen name holds the earlier file or the whole export of the chosen dashboard,
// never the repository, and never a dashboard the user did not choose.

#include "SharingTestSupport.h"

#include "FixtureTools.h"
#include "MountedDisk.h"
#include "services/modMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

namespace {

QString ExportChild() { return QStringLiteral(SB_BINARY_DIR "/tests/export_child"); }

// Dashboards in a shared file, by name; what keeps it from being read, when something does
// (a copy cut short).
QStringList NamesIn(const QString& path) {
    QStringList names;
    try {
        auto shared = db::Database::Open(path, DatabaseKey(kConnectString));
        auto rs = shared->Query(QStringLiteral("SELECT Name FROM DsbSavedWorkspace ORDER BY Name"));
        for (; !rs->EOF_(); rs->MoveNext())
            names << rs->Text(QStringLiteral("Name"));
    } catch (const db::Error& e) {
        names << QStringLiteral("<unreadable: ") + e.message() + QLatin1Char('>');
    }
    return names;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

qint64 FreePages(const QString& path) {
    try {
        auto shared = db::Database::Open(path, DatabaseKey(kConnectString));
        return shared->Query(QStringLiteral("PRAGMA freelist_count"))->Field(0).toLongLong();
    } catch (const db::Error&) {
        return -1;
    }
}

}  // namespace

class ExportKillTest : public SharingTest {
protected:
    void SetUp() override {
        SharingTest::SetUp();
        ASSERT_TRUE(QFileInfo(ExportChild()).isExecutable()) << ExportChild().toStdString();
        // A repository that takes a while to copy and compact: the one dashboard to share and
        // many that must never leave the machine, with panels carrying long comments.
        db::Transaction rows(*gDB);
        const int32_t source = AddSource(*gDB, "/data/s.xlsx", "folder", "s*.xlsx", "/dest/");
        AddPanel(*gDB, AddDashboard(*gDB, "Chosen"), source, "shared panel");
        const QString secret = QString(4000, QLatin1Char('s'));
        for (int d = 0; d < 30; ++d) {
            const int32_t id = AddDashboard(*gDB, QStringLiteral("Private %1").arg(d));
            for (int p = 0; p < 50; ++p) {
                const int32_t panel = AddPanel(
                    *gDB, id, AddSource(*gDB, "/private/p.xlsx", "folder", "p", "/d/"), "private");
                gDB->Execute(QStringLiteral("UPDATE DsbSavedPanel SET Comments = ? WHERE ID = ?"),
                             {secret, panel});
            }
        }
        rows.Commit();
    }

    // Starts the export of "Chosen" into `target` in a process of its own; waits until its
    // dialog is about to export.
    static bool StartExport(QProcess& child, const QString& folder, const QString& target) {
        child.start(ExportChild(), {folder, target, QStringLiteral("Chosen")});
        if (!child.waitForStarted(30000))
            return false;
        while (!child.canReadLine())
            if (!child.waitForReadyRead(30000))
                return false;
        return child.readLine().trimmed() == "exporting";
    }
};

TEST_F(ExportKillTest, AnExportKilledAtAnyMomentLeavesTheEarlierFileOrTheWholeExport) {
    const QString target = InFolder(QStringLiteral("shared/out.pvds"));
    ASSERT_TRUE(QDir().mkpath(InFolder(QStringLiteral("shared"))));
    // The earlier export at that name, which another user may be reading.
    testsupport::MakeRepository(target);
    AddDashboard(*OpenShared(target), "Earlier");
    const QByteArray earlier = testsupport::ReadBytes(target);

    // One export to its end, timed, to spread the kills over its work.
    QProcess child;
    QElapsedTimer clock;
    ASSERT_TRUE(StartExport(child, Folder(), InFolder(QStringLiteral("shared/timed.pvds"))));
    clock.start();
    ASSERT_TRUE(child.waitForFinished(120000));
    const qint64 exportMs = clock.elapsed();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    constexpr int kKills = 20;
    int killedMidway = 0, earlierKept = 0, wholeExports = 0;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE(i);
        testsupport::WriteBytes(target, earlier);
        QProcess killed;
        ASSERT_TRUE(StartExport(killed, Folder(), target));
        QThread::usleep(static_cast<unsigned long>(exportMs * 1000 * i / kKills));
        if (killed.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
            ++killedMidway;
        }
        ASSERT_TRUE(killed.waitForFinished(30000));

        // Nothing but the chosen file beside it, at any moment a kill can catch; what the
        // export had begun is in a work folder of the program's own that no one else can read.
        EXPECT_EQ(Entries(InFolder(QStringLiteral("shared"))),
                  (QStringList{QStringLiteral("out.pvds"), QStringLiteral("timed.pvds")}));
        for (const QFileInfo& left : QDir(Folder()).entryInfoList(
                 {QStringLiteral(".sheetbeacon-*")}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
            EXPECT_TRUE(left.isDir()) << left.filePath().toStdString();
            EXPECT_EQ(left.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup |
                                            QFile::ExeOther),
                      QFile::Permissions());
        }
        ASSERT_TRUE(QFile::exists(target));
        const QByteArray now = testsupport::ReadBytes(target);
        if (now == earlier) {
            ++earlierKept;
            continue;
        }
        // Replaced: then by the whole export, pruned and compacted.
        ++wholeExports;
        EXPECT_EQ(NamesIn(target), QStringList{QStringLiteral("Chosen")});
        EXPECT_EQ(FreePages(target), 0);
    }
    EXPECT_EQ(earlierKept + wholeExports, kKills);
    // Most kills landed while the export worked (a loaded machine may finish a few first).
    EXPECT_GE(killedMidway, kKills / 2);

    // The next start removes what the killed exports left in the program folder.
    EXPECT_FALSE(QDir(Folder()).entryList({QStringLiteral(".sheetbeacon-*")},
                                          QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
    ASSERT_TRUE(Main(MainWindowSteps{}));
    EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral(".sheetbeacon-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{});

    // The next export is whole.
    QProcess last;
    ASSERT_TRUE(StartExport(last, Folder(), target));
    ASSERT_TRUE(last.waitForFinished(120000));
    EXPECT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
    EXPECT_EQ(NamesIn(target), QStringList{QStringLiteral("Chosen")});
    EXPECT_EQ(FreePages(target), 0);
    EXPECT_EQ(Entries(InFolder(QStringLiteral("shared"))),
              (QStringList{QStringLiteral("out.pvds"), QStringLiteral("timed.pvds")}));
}

TEST_F(ExportKillTest, AnExportOntoAFullDiskSaysSoAndKeepsTheEarlierFile) {
    // A full disk, which holds an earlier export.
    testsupport::MountedDisk disk(InFolder(QStringLiteral("usb")), 2 << 20);
    ASSERT_MOUNTED(disk);
    const QString target = disk.Path() + QStringLiteral("/out.pvds");
    testsupport::MakeRepository(target);
    AddDashboard(*OpenShared(target), "Earlier");
    const QByteArray earlier = testsupport::ReadBytes(target);
    ASSERT_TRUE(disk.Fill());

    EXPECT_FALSE(Export({"Chosen"}, target));
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{QStringLiteral("Unable to export to ") + target +
                          QStringLiteral(".  The disk that holds ") + disk.Path() +
                          QStringLiteral(" is full.")});
    EXPECT_EQ(testsupport::ReadBytes(target), earlier);
    disk.Free();
    EXPECT_EQ(Entries(disk.Path()), QStringList{QStringLiteral("out.pvds")});
    // Nor is anything left of the work in the program folder.
    EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral(".sheetbeacon-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{});
}

TEST_F(ExportKillTest, TheSharedFileIsWrittenUnseenThenFlushedNamedAndItsFolderFlushed) {
    // Every file the program writes goes through one helper; these are its steps as the system
    // sees them in a real export (strace): a new file without a name in the chosen folder,
    // flushed to disk before any name points at it, named, renamed over the chosen file, only
    // then readable by others, and the folder flushed so that the new name survives a power
    // cut. A step dropped or moved shows here.
    const QString strace = QStringLiteral("/usr/bin/strace");
    ASSERT_TRUE(QFileInfo(strace).isExecutable()) << testsupport::Missing("strace", "strace");
    const QString folder = InFolder(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/out.pvds");
    const QString trace = InFolder(QStringLiteral("export.trace"));
    QProcess child;
    // One file per thread (-ff), so that no call is cut in two by another thread's.
    child.start(strace, {QStringLiteral("-ff"), QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                         QStringLiteral("-e"),
                         QStringLiteral("trace=openat,fsync,linkat,rename,fchmod,close"),
                         ExportChild(), Folder(), target, QStringLiteral("Chosen")});
    ASSERT_TRUE(child.waitForFinished(300000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    ASSERT_EQ(NamesIn(target), QStringList{QStringLiteral("Chosen")});
    // The calls of the thread that wrote the shared file.
    QStringList calls;
    for (const QString& name :
         QDir(Folder()).entryList({QStringLiteral("export.trace.*")}, QDir::Files)) {
        const QString text = QString::fromUtf8(testsupport::ReadBytes(InFolder(name)));
        if (text.contains(QStringLiteral("O_TMPFILE")))
            calls = text.split(QLatin1Char('\n'));
    }
    // From the new file's making to the folder's flush, what was done to the two.
    const QRegularExpression made(QStringLiteral("^openat\\(AT_FDCWD, \"") +
                                  QRegularExpression::escape(folder) +
                                  QStringLiteral("\", [^)]*O_TMPFILE[^)]*\\) = (\\d+)$"));
    QStringList steps;
    QString file, dir;  // the descriptors of the new file while it is open, then of its folder
    const auto on = [](const QString& call, const QString& name, const QString& fd) {
        return !fd.isEmpty() && call.startsWith(name + QLatin1Char('(') + fd + QLatin1Char(')'));
    };
    for (const QString& call : calls) {
        if (steps.isEmpty()) {
            const QRegularExpressionMatch m = made.match(call);
            if (m.hasMatch()) {
                file = m.captured(1);
                steps << QStringLiteral("made without a name, private");
            }
        } else if (on(call, QStringLiteral("fsync"), file)) {
            steps << QStringLiteral("flushed");
        } else if (!file.isEmpty() &&
                   call.startsWith(QStringLiteral("linkat(AT_FDCWD, \"/proc/self/fd/") + file +
                                   QLatin1Char('"')) &&
                   call.contains(QStringLiteral("\"") + folder + QStringLiteral("/.sheetbeacon-"))) {
            steps << QStringLiteral("named");
        } else if (call.startsWith(QStringLiteral("rename(\"") + folder +
                                   QStringLiteral("/.sheetbeacon-")) &&
                   call.endsWith(QStringLiteral("\"") + target + QStringLiteral("\") = 0"))) {
            steps << QStringLiteral("renamed over the chosen file");
        } else if (!file.isEmpty() &&
                   call.startsWith(QStringLiteral("fchmod(") + file + QStringLiteral(", 0644)"))) {
            steps << QStringLiteral("readable by others");
        } else if (on(call, QStringLiteral("close"), file)) {
            steps << QStringLiteral("closed");
            file.clear();
        } else if (dir.isEmpty() &&
                   call.startsWith(QStringLiteral("openat(AT_FDCWD, \"") + folder +
                                   QStringLiteral("\", O_RDONLY|O_CLOEXEC|O_DIRECTORY)"))) {
            dir = call.section(QStringLiteral(" = "), 1);
            steps << QStringLiteral("folder opened");
        } else if (on(call, QStringLiteral("fsync"), dir)) {
            steps << QStringLiteral("folder flushed");
        } else if (on(call, QStringLiteral("close"), dir)) {
            break;
        }
    }
    EXPECT_EQ(steps, (QStringList{QStringLiteral("made without a name, private"),
                                  QStringLiteral("flushed"), QStringLiteral("named"),
                                  QStringLiteral("renamed over the chosen file"),
                                  QStringLiteral("readable by others"), QStringLiteral("closed"),
                                  QStringLiteral("folder opened"),
                                  QStringLiteral("folder flushed")}));
}
