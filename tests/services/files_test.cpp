// Files and folders: path splitting, the newest file of a mask, copying over a target without
// ever leaving half a file, file times and the folder picker, all on real files.

#include "TestSupport.h"

#include "services/UserPrompts.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsFolder.h"
#include "services/modUtilsLog.h"
#include "platform/workbook/Package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

// Readable failures.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Each test gets its own program folder from ProgramFolderTest. The log is initialised at
// GetLogFile so that tests can search LogText for what was logged.
class FilesTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        InitLog(GetLogFile(), false, false);
    }
    // Makes a file with its modification time set.
    QString Make(const QString& folder, const QString& name, const QByteArray& bytes,
                 const QDateTime& modified) {
        // The path is joined with "/". The modification time is set with AdjustFileTime, which is
        // itself tested below.
        const QString path = folder + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_TRUE(AdjustFileTime(path, modified));
        return path;
    }
    // A marker takes the place of a missing file's contents, so a missing file never compares
    // equal to expected contents, empty ones included.
    QByteArray Bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    // Lists only names with a leading dot. The copy tests use it to show that no dot-file is left
    // in a folder afterwards.
    QStringList Hidden(const QString& folder) {
        return QDir(folder).entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^\\.")));
    }
    // The base time; the other files are dated by whole days from it.
    const QDateTime t0{QDate(2024, 3, 1), QTime(9, 0)};
};

TEST_F(FilesTest, SplitPathAndFolderForms) {
    // Folder and extension are preset so that the calls show which outputs get overwritten.
    QString folder = QStringLiteral("unchanged"), name, ext = QStringLiteral("unchanged");
    SplitPath(QStringLiteral("C:\\a\\b.c.xls"), &folder, &name, &ext);
    EXPECT_EQ(folder, QStringLiteral("C:\\a"));
    EXPECT_EQ(name, QStringLiteral("b.c"));
    EXPECT_EQ(ext, QStringLiteral("xls"));

    name.clear();
    // With a null folder pointer and no extension pointer, only the name is filled, and it keeps
    // its extension.
    SplitPath(QStringLiteral("C:\\a\\b.c.xls"), nullptr, &name);
    EXPECT_EQ(name, QStringLiteral("b.c.xls"));

    // A bare name has no folder, and the folder output is set to an empty string.
    SplitPath(QStringLiteral("report"), &folder, &name);
    EXPECT_EQ(folder, QString());
    EXPECT_EQ(name, QStringLiteral("report"));

    ext = QStringLiteral("kept");
    // A name that is only a leading dot and a word has no extension, so ext keeps "kept".
    SplitPath(QStringLiteral("C:\\a\\.profile"), &folder, &name, &ext);
    EXPECT_EQ(ext, QStringLiteral("kept"));
    EXPECT_EQ(name, QStringLiteral(".profile"));

    // Linux paths, blanks, apostrophes and other scripts; a "/" anywhere makes "/" the separator.
    SplitPath(QStringLiteral("/home/anne/Q1 l'été/Ventes – 2024.xlsx"), &folder, &name, &ext);
    EXPECT_EQ(folder, QStringLiteral("/home/anne/Q1 l'été"));
    EXPECT_EQ(name, QStringLiteral("Ventes – 2024"));
    EXPECT_EQ(ext, QStringLiteral("xlsx"));
    // Because the path contains "/", the backslash is an ordinary character of the name.
    SplitPath(QStringLiteral("/data/odd\\name.csv"), &folder, &name, &ext);
    EXPECT_EQ(folder, QStringLiteral("/data"));
    EXPECT_EQ(name, QStringLiteral("odd\\name"));
    // A file in the root: no folder, and the name without the separator.
    SplitPath(QStringLiteral("/top.xlsx"), &folder, &name, &ext);
    EXPECT_EQ(folder, QString());
    EXPECT_EQ(name, QStringLiteral("top"));

    // "/" wins when it appears anywhere. Otherwise, even for blanks, the separator is "\".
    EXPECT_EQ(GetPathSeparator(QStringLiteral("a/b\\c")), QStringLiteral("/"));
    EXPECT_EQ(GetPathSeparator(QStringLiteral("  ")), QStringLiteral("\\"));
    // A file directly under a leading separator has no folder, and a trailing separator is dropped
    // from the folder.
    EXPECT_EQ(GetFolder(QStringLiteral("\\x.xls")), QString());
    EXPECT_EQ(GetFolder(QStringLiteral("x.xls")), QString());
    EXPECT_EQ(GetFolder(QStringLiteral("/srv/in/")), QStringLiteral("/srv/in"));
    EXPECT_EQ(GetFolder(QStringLiteral("a/b\\c")), QStringLiteral("a"));
}

// NewestMatch returns the newest regular file whose name matches the mask, ignoring case.
// Dot-files and folders are skipped even when they are newer. A missing folder gives "none" while
// no match gives an empty string.
TEST_F(FilesTest, NewestMatchPicksTheLatestNormalFile) {
    const QString dir = InFolder(QStringLiteral("Sales l'été"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Make(dir, QStringLiteral("week1.xlsx"), "1", t0);
    Make(dir, QStringLiteral("Week3.XLSX"), "3", t0.addDays(2));
    Make(dir, QStringLiteral("week2.xlsx"), "2", t0.addDays(1));
    // Newer still, but not normal files of the search.
    Make(dir, QStringLiteral(".week9.xlsx"), "h", t0.addDays(9));
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("week8.xlsx")));
    ASSERT_TRUE(AdjustFileTime(dir + QStringLiteral("/week8.xlsx"), t0.addDays(8)));
    Make(dir, QStringLiteral("week7.csv"), "c", t0.addDays(7));

    // "Week3.XLSX" at t0 + 2 days is the newest .xlsx, and it matches despite its case.
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.xlsx")), dir + QStringLiteral("/Week3.XLSX"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/WEEK?.xlsx")), dir + QStringLiteral("/Week3.XLSX"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/week1*")), dir + QStringLiteral("/week1.xlsx"));
    // With every name matching, the CSV at + 7 wins because the newer dot-file and folder are not
    // counted.
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*")), dir + QStringLiteral("/week7.csv"));
    // "?.xls" does not match ".xlsx": a mask must match the whole name.
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/week?.xls")), QString());
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.pdf")), QString());
    // An empty mask, or a folder with an empty name part, finds nothing.
    EXPECT_EQ(NewestMatch(QString()), QString());
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/")), QString());
    // A folder that is gone (a share that went away) is "none", not "nothing matched".
    EXPECT_EQ(NewestMatch(InFolder(QStringLiteral("gone/*.xlsx"))), QStringLiteral("none"));
    EXPECT_EQ(NewestMatch(InFolder(QStringLiteral("week1.xlsx/*"))), QStringLiteral("none"));
    // The search is silent.
    EXPECT_FALSE(LogText().contains(QStringLiteral("NewestMatch")));

}

// MaskRefusal gives a reason for any mask that reaches past one folder: a path with either
// separator, an absolute path, "." or "..". Dots inside a name, as in "Q1..Q4", are allowed.
TEST_F(FilesTest, AMaskNamesFilesOfOneFolderOnly) {
    for (const char* mask : {"../../home/Documents/*.xlsx", "sub/report.xlsx", "..\\x*.xlsx",
                             "/etc/*", "..", "."})
        EXPECT_NE(MaskRefusal(QString::fromUtf8(mask)), QString()) << mask;
    for (const char* mask : {"Sales*.xlsx", "Q1..Q4 *.xlsx", "*", "report.xlsx"})
        EXPECT_EQ(MaskRefusal(QString::fromUtf8(mask)), QString()) << mask;
}

// Only "*" and "?" are wildcards. Brackets, parentheses, "+", ".", "^" and "$" match only
// themselves.
TEST_F(FilesTest, NewestMatchMasksAreLiteralExceptWildcards) {
    const QString dir = InFolder(QStringLiteral("masks"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Make(dir, QStringLiteral("a[1](x)+.xlsx"), "x", t0);
    Make(dir, QStringLiteral("a1x.xlsx"), "y", t0.addDays(1));
    Make(dir, QStringLiteral("README"), "r", t0.addDays(2));
    Make(dir, QStringLiteral("notes.txt"), "n", t0.addDays(3));

    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/a[1](x)+.xlsx")),
              dir + QStringLiteral("/a[1](x)+.xlsx"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/a[1]*")), dir + QStringLiteral("/a[1](x)+.xlsx"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/a.1.*")), QString());
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/a+*")), QString());
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/^a1x$.xlsx")), QString());
    // The dot habits of the file search: "*.*" is every file, "name.*" takes the bare name,
    // "*." the names without an extension.
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.*")), dir + QStringLiteral("/notes.txt"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/readme.*")), dir + QStringLiteral("/README"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.")), dir + QStringLiteral("/README"));
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.t")), QString());
}

// All four files share one time. The expected winner is the first .xlsx in the directory's own
// listing order, not the first in alphabetical order.
TEST_F(FilesTest, NewestMatchTieGoesToTheFirstListed) {
    const QString dir = Folder();
    for (const char* n : {"b.xlsx", "a.xlsx", "d.xlsx", "c.xlsx"})
        Make(dir, QString::fromLatin1(n), n, t0);
    QString first;
    for (const auto& entry : std::filesystem::directory_iterator(dir.toStdString()))
        if (entry.path().extension() == ".xlsx") {
            first = QString::fromStdString(entry.path().filename().string());
            break;
        }
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(NewestMatch(dir + QStringLiteral("/*.xlsx")), dir + QLatin1Char('/') + first);
}

TEST_F(FilesTest, AdjustFileTimeSetsModificationAndAccess) {
    const QString path = Make(Folder(), QStringLiteral("v.xlsx"), "v", t0);
    const QDateTime when(QDate(2021, 12, 31), QTime(23, 59, 58));
    ASSERT_TRUE(AdjustFileTime(path, when));
    // Both the modification time and the access time are set, to the second.
    EXPECT_EQ(QFileInfo(path).lastModified(), when);
    EXPECT_EQ(QFileInfo(path).lastRead(), when);
    // Folders take times too.
    EXPECT_TRUE(AdjustFileTime(Folder(), when));

    // A missing file returns false and logs both the function and the file name. An invalid
    // QDateTime also returns false.
    EXPECT_FALSE(AdjustFileTime(InFolder(QStringLiteral("missing.xlsx")), when));
    EXPECT_TRUE(LogText().contains(QStringLiteral("AdjustFileTime")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("missing.xlsx")));
    EXPECT_FALSE(AdjustFileTime(path, QDateTime()));
}

TEST_F(FilesTest, FileCopyReplacesTheTargetWhole) {
    const QString src = Make(Folder(), QStringLiteral("Budget l'an 2024.xlsx"), "new contents", t0);
    const QString out = InFolder(QStringLiteral("Copies été"));
    ASSERT_TRUE(QDir().mkpath(out));
    // The target is older and longer than the source, so comparing the exact bytes shows the
    // target was replaced whole and no old bytes were left at its end.
    const QString dst = Make(out, QStringLiteral("Budget.xlsx"), "old contents that are longer",
                             t0.addDays(-5));

    ASSERT_TRUE(File_Copy(src, dst));
    EXPECT_EQ(Bytes(dst), QByteArray("new contents"));
    EXPECT_EQ(Bytes(src), QByteArray("new contents"));
    // The copy keeps the version's date, as the update pass dates versions by it.
    EXPECT_EQ(QFileInfo(dst).lastModified(), t0);
    EXPECT_TRUE(Hidden(out).isEmpty());

    // A target ending in a separator is the folder to copy into.
    ASSERT_TRUE(File_Copy(src, out + QLatin1Char('/')));
    EXPECT_EQ(Bytes(out + QStringLiteral("/Budget l'an 2024.xlsx")), QByteArray("new contents"));
    // A new, empty source gives an empty file.
    const QString empty = Make(Folder(), QStringLiteral("empty.xlsx"), QByteArray(), t0);
    ASSERT_TRUE(File_Copy(empty, dst));
    EXPECT_EQ(QFileInfo(dst).size(), 0);
}

// These cases are refused: a missing source, a folder as source, a missing target folder, the same
// file as source and target, an empty target, and a folder named without its separator. Each
// leaves the target and the folder untouched, and each is logged without any message to the user.
TEST_F(FilesTest, FileCopyFailuresLeaveTheTargetAlone) {
    const QString dst = Make(Folder(), QStringLiteral("target.xlsx"), "old", t0);
    EXPECT_FALSE(File_Copy(InFolder(QStringLiteral("nothere.xlsx")), dst));
    EXPECT_FALSE(File_Copy(Folder(), dst));  // a folder is no file to copy
    EXPECT_FALSE(File_Copy(dst, InFolder(QStringLiteral("no/such/folder/x.xlsx"))));
    EXPECT_FALSE(File_Copy(dst, dst));
    EXPECT_FALSE(File_Copy(dst, QString()));
    EXPECT_FALSE(File_Copy(dst, Folder()));  // a folder named without its separator
    EXPECT_EQ(Bytes(dst), QByteArray("old"));
    EXPECT_TRUE(Hidden(Folder()).isEmpty());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("File_Copy")));
    EXPECT_TRUE(log.contains(QStringLiteral("nothere.xlsx")));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
}

TEST_F(FilesTest, InterruptedCopyKeepsTheOldTarget) {
    // 3 << 20 is 3 MiB, while the limit below is 1 << 20, 1 MiB, so the write fails about a third
    // of the way through.
    const QString src = Make(Folder(), QStringLiteral("big.xlsx"), QByteArray(3 << 20, 'n'), t0);
    const QString dst = Make(Folder(), QStringLiteral("dest.xlsx"), "the old version", t0);
    // A file-size limit makes the writes fail part-way, as a full disk does.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so exceeding the size limit makes the write fail with an error instead
    // of killing the process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = File_Copy(src, dst);
    // The limit and the signal handler are restored right away, so later steps and tests write
    // freely.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(copied);
    EXPECT_EQ(Bytes(dst), QByteArray("the old version"));
    EXPECT_TRUE(Hidden(Folder()).isEmpty());
    // The failure is logged with the target's name and with the system's "too large" error text.
    EXPECT_TRUE(LogText().contains(QStringLiteral("dest.xlsx"))) << LogText().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("large"), Qt::CaseInsensitive));
}

TEST_F(FilesTest, ASourceThatChangesWhileItIsCopiedIsNotCopied) {
    // Still being written by another program: a byte added every tenth of a millisecond for as
    // long as the copy runs.
    const QString src =
        Make(Folder(), QStringLiteral("growing.xlsx"), QByteArray(64 << 20, 'g'), t0);
    const QString dst = Make(Folder(), QStringLiteral("dest.xlsx"), "the old version", t0);
    std::atomic<bool> writing{true};
    // The thread appends and flushes one byte every 100 µs, so the source keeps growing for as
    // long as the copy runs.
    std::thread writer([&] {
        QFile f(src);
        if (!f.open(QIODevice::Append))
            return;
        while (writing) {
            f.write("+");
            f.flush();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // The outcome reports the copy as not done and the source as changed.
    const CopyOutcome copied = File_CopyOutcome(src, dst);
    // The writer is stopped only after the copy returns, so the source grows throughout the copy.
    writing = false;
    writer.join();

    EXPECT_FALSE(copied.copied);
    EXPECT_TRUE(copied.sourceChanged);
    EXPECT_EQ(Bytes(dst), QByteArray("the old version"));
    EXPECT_TRUE(Hidden(Folder()).isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("it changed while it was copied")));

    // At rest, the same file copies; a copy its reader refuses is not kept.
    ASSERT_TRUE(File_CopyOutcome(src, dst).copied);
    EXPECT_EQ(QFileInfo(dst).size(), QFileInfo(src).size());
    // The third argument returns a refusal reason. A non-empty reason means the copy is not kept,
    // the reason is returned in refused, and no dot-file is left behind.
    const CopyOutcome refused =
        File_CopyOutcome(src, dst, [](int) { return QStringLiteral("no"); });
    EXPECT_FALSE(refused.copied);
    EXPECT_EQ(refused.refused, QStringLiteral("no"));
    EXPECT_TRUE(Hidden(Folder()).isEmpty());
}

// The kernel's wait channel of a thread of this process: "wait_for_partner" while it waits in
// the open of a FIFO for a writer that may never come.
QByteArray WaitChannel(pid_t thread) {
    // An empty result means the file could not be read.
    QFile f(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// A workbook's name is swapped back and forth between a zip file and a FIFO while two readers open
// it. Neither reader may block in the FIFO's open waiting for a writer, and at least one open must
// be refused as a FIFO.
TEST_F(FilesTest, AFileSwappedForAFifoIsRefusedWithoutWaitingForAWriter) {
    // Anyone who can write into a watched folder can point a workbook's name at a FIFO and back
    // between a look at it and its open; whatever reads it judges what it opened.
    const QString dir = InFolder(QStringLiteral("watched"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // The zip contents live in ".book", and report.xlsx starts as a hard link to it.
    const QByteArray book = QFile::encodeName(Make(dir, QStringLiteral(".book"),
                                                   testsupport::ZipHolding("v1"), t0));
    const QByteArray fifo = QFile::encodeName(dir + QStringLiteral("/.fifo"));
    const QByteArray next = QFile::encodeName(dir + QStringLiteral("/.next"));
    const QString name = dir + QStringLiteral("/report.xlsx");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_EQ(::link(book.constData(), QFile::encodeName(name).constData()), 0);
    struct Reader {
        const char* what;
        std::function<QString()> read;  // why what was opened is refused
    };
    // Each reader returns why what it opened was refused, empty when nothing was refused.
    const Reader readers[] = {
        {"the copy into a destination folder",
         [&] { return File_CopyOutcome(name, InFolder(QStringLiteral("copy.xlsx"))).refused; }},
        {"the workbook reader", [&] { return xl::WorkbookFileRefusal(name); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        std::atomic<pid_t> thread{0};
        std::atomic<bool> done{false};
        int refusedAsFifo = 0;
        // The worker records its thread id so that the main thread can read its wait channel. It
        // then reads 400 times, counting the refusals that name a FIFO.
        std::thread worker([&] {
            thread = ::gettid();
            for (int i = 0; i < 400; ++i)
                if (reader.read().contains(QStringLiteral("FIFO")))
                    ++refusedAsFifo;
            done = true;
        });
        int waits = 0;
        bool toFifo = true;
        while (!done) {
            // The new target is linked under ".next" and renamed over the name, so the name is
            // replaced in one step and never missing.
            if (::link(toFifo ? fifo.constData() : book.constData(), next.constData()) == 0)
                ::rename(next.constData(), QFile::encodeName(name).constData());
            toFifo = !toFifo;
            // If the worker is blocked in a FIFO open, the wait is counted. A writer then opens
            // and closes without blocking, which releases the open, so the loop can end and the
            // expectation of zero waits can fail instead of hanging.
            if (thread && WaitChannel(thread) == "wait_for_partner") {
                ++waits;
                // A writer comes and goes, which lets the waiting open return.
                const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        worker.join();
        EXPECT_EQ(waits, 0);
        // The swap was met, and refused for what it is.
        EXPECT_GT(refusedAsFifo, 0);
    }
}

// The working folder is changed so that relative paths with "\" separators resolve. The results
// are kept in variables and the working folder is restored before they are checked.
TEST_F(FilesTest, WindowsStyleSeparatorsWork) {
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Folder()));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("in box")) && QDir().mkpath(QStringLiteral("out")));
    Make(QStringLiteral("in box"), QStringLiteral("Feb.xlsx"), "feb", t0);
    Make(QStringLiteral("in box"), QStringLiteral("Mar.xlsx"), "mar", t0.addDays(30));
    // The match is returned with the caller's "\" separator and folder as given.
    const QString newest = NewestMatch(QStringLiteral("in box\\*.XLSX"));
    const bool copied = File_Copy(newest, QStringLiteral("out\\"));
    const bool timed = AdjustFileTime(QStringLiteral("out\\Mar.xlsx"), t0);
    const bool exists = FileExists(QStringLiteral("out\\Mar.xlsx")) &&
                        FolderExists(QStringLiteral("in box\\")) &&
                        FolderCreate(QStringLiteral("out\\made")) &&
                        FileRename(QStringLiteral("out\\Mar.xlsx"), QStringLiteral("out\\made\\M.xlsx"));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(exists);
    EXPECT_TRUE(QFileInfo(InFolder(QStringLiteral("out/made/M.xlsx"))).isFile());
    EXPECT_EQ(newest, QStringLiteral("in box\\Mar.xlsx"));
    EXPECT_TRUE(copied);
    EXPECT_TRUE(timed);
    EXPECT_EQ(Bytes(InFolder(QStringLiteral("out/made/M.xlsx"))), QByteArray("mar"));
    EXPECT_EQ(QFileInfo(InFolder(QStringLiteral("out/made/M.xlsx"))).lastModified(), t0);
}

// BrowseFolder passes its title and starting folder to the dialog. It returns the chosen folder
// without a trailing separator, returns the root "/" unchanged, and returns an empty string on
// cancel.
TEST_F(FilesTest, BrowseFolderAsksThroughTheDialog) {
    PromptScript::QueueDialog(QStringLiteral("folder"), InFolder(QStringLiteral("Out/")));
    EXPECT_EQ(BrowseFolder(nullptr, QStringLiteral("Select destination folder"), Folder()),
              InFolder(QStringLiteral("Out")));
    ASSERT_EQ(PromptScript::Record().size(), 1u);
    EXPECT_EQ(PromptScript::Record()[0].kind, QStringLiteral("folder"));
    EXPECT_EQ(PromptScript::Record()[0].title, QStringLiteral("Select destination folder"));
    EXPECT_EQ(PromptScript::Record()[0].text, Folder());

    PromptScript::QueueDialog(QStringLiteral("folder"), QStringLiteral("/"));
    EXPECT_EQ(BrowseFolder(nullptr, QStringLiteral("Pick"), QString()), QStringLiteral("/"));
    // Cancel.
    EXPECT_EQ(BrowseFolder(nullptr, QStringLiteral("Pick"), Folder()), QString());
}

}  // namespace
