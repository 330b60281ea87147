// A newer version caught half-way through its arrival, or one the panels could never read (a zip
// bomb), with real workbooks written by openpyxl: in the source folder of a "folder" source, in
// the destination folder itself, and as the workbook of a "refresh" source. Such a file is never
// recorded, the version in use keeps its cached pictures, and the whole file is taken by a later
// pass, whatever time its copying tool gives it back. And the odd files a watched folder may
// hold: names at the file system's limit or not UTF-8, dates far ahead of the clock, and a
// full disk met by the periodic pass.

#include "ModelTestSupport.h"

#include "MountedDisk.h"
#include "services/modUtilsLog.h"

#include "services/UserPrompts.h"
#include "services/modUtilsFile.h"

#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace {

QDateTime T(int minutes) {
    return QDateTime(QDate(2024, 3, 1), QTime(12, 0)).addSecs(qint64(minutes) * 60);
}

// What a watched folder holds of a version while it arrives.
struct Arrival {
    const char* what;
    std::function<QByteArray(const QByteArray& whole)> part;
};

const Arrival kArrivals[] = {
    {"the first fifth of it", [](const QByteArray& w) { return w.left(w.size() / 5); }},
    {"nothing yet", [](const QByteArray&) { return QByteArray(); }},
    {"all but its last bytes", [](const QByteArray& w) { return w.left(w.size() - 10); }},
    {"half of it, the rest of its space taken ahead as zeros",
     [](const QByteArray& w) {
         return w.left(w.size() / 2) + QByteArray(w.size() - w.size() / 2, '\0');
     }},
    {"a zip bomb in its place",
     [](const QByteArray&) {
         return testsupport::ReadBytes(QStringLiteral(SB_FIXTURE_DIR "/bad/bomb_part.xlsx"));
     }},
};

}  // namespace

class HalfCopyTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        const testsupport::ScriptFolder& made =
            testsupport::FolderMadeBy(QStringLiteral("panel_workbooks.py"));
        ASSERT_EQ(made.why, QString());
        inUse_ = testsupport::ReadBytes(made.path + QStringLiteral("/Sales.xlsx"));
        newer_ = testsupport::ReadBytes(made.path + QStringLiteral("/SalesNewer.xlsx"));
        ASSERT_FALSE(inUse_.isEmpty());
        ASSERT_NE(inUse_, newer_);
        src_ = InFolder(QStringLiteral("src/"));
        dest_ = InFolder(QStringLiteral("dest/"));
        ASSERT_TRUE(QDir().mkpath(src_));
        ASSERT_TRUE(QDir().mkpath(dest_));
    }

    static void Put(const QString& path, const QByteArray& bytes, const QDateTime& when) {
        testsupport::WriteBytes(path, bytes);
        ASSERT_TRUE(AdjustFileTime(path, when));
    }
    static QStringList Files(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static QString Column(const clsPanelSource& s, const QString& column) {
        return TextOf(QStringLiteral("SELECT %1 FROM DsbPanelSource WHERE ID = ?").arg(column),
                      {s.ID});
    }

    // A stored source whose version in use, dest/Sales.xlsx of T(0), was fetched and checked at
    // T(0), with one panel whose picture is cached.
    std::unique_ptr<clsPanelSource> SourceInUse(const QString& type, const QString& mask) {
        Put(dest_ + QStringLiteral("Sales.xlsx"), inUse_, T(0));
        auto s = std::make_unique<clsPanelSource>();
        s->FullPath = src_ + QStringLiteral("Sales.xlsx");
        s->Mask = mask;
        s->SourceFolder = src_;
        s->DestFolder = dest_;
        s->NewestFile = QStringLiteral("Sales.xlsx");
        s->UpdateType = type;
        s->CheckEvery = 60;
        EXPECT_TRUE(s->SaveToDB(gDB.get()));
        Exec(QStringLiteral("UPDATE DsbPanelSource SET NewestFile = 'Sales.xlsx', LastUpdated = ?, "
                            "LastChecked = ? WHERE ID = ?"),
             {T(0), T(0), s->ID});
        s->LastUpdated = T(0);
        s->LastChecked = T(0);
        Exec(QStringLiteral(
                 "INSERT INTO DsbSavedPanel(WorkspaceID, SourceID, ContentType, IsCustom) "
                 "VALUES (1, ?, 'S', 'N')"),
             {s->ID});
        picture_ = MakePicture(static_cast<int32_t>(gDB->LastInsertId()));
        return s;
    }

    // Nothing of the arriving file was taken: the version in use, its record and its picture
    // are as they were, no one was asked anything, and the log says why.
    void ExpectNothingTaken(const clsPanelSource& s, const QString& arriving,
                            const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(testsupport::ReadBytes(dest_ + QStringLiteral("Sales.xlsx")), inUse_);
        EXPECT_EQ(s.NewestFile, QStringLiteral("Sales.xlsx"));
        EXPECT_EQ(s.LastUpdated, T(0));
        EXPECT_EQ(s.LastChecked, T(0));
        EXPECT_EQ(Column(s, QStringLiteral("NewestFile")), QStringLiteral("Sales.xlsx"));
        EXPECT_EQ(Column(s, QStringLiteral("LastUpdated")), QStringLiteral("2024-03-01 12:00:00"));
        EXPECT_EQ(Column(s, QStringLiteral("LastChecked")), QStringLiteral("2024-03-01 12:00:00"));
        EXPECT_TRUE(QFile::exists(picture_));
        EXPECT_TRUE(PromptScript::Messages().isEmpty())
            << PromptScript::Messages().join('\n').toStdString();
        EXPECT_TRUE(
            LogText().contains(arriving + QStringLiteral(" is not taken as a newer version yet: ")))
            << LogText().toStdString();
    }

    QByteArray inUse_, newer_;
    QString src_, dest_, picture_;
};

TEST_F(HalfCopyTest, AFolderSourceCopiesNoPartOfAVersionAndTakesTheWholeOneLater) {
    for (const Arrival& arrival : kArrivals) {
        SCOPED_TRACE(arrival.what);
        QDir(dest_).removeRecursively();
        QDir(src_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(src_));
        ASSERT_TRUE(QDir().mkpath(dest_));
        PromptScript::Reset();
        auto s = SourceInUse(QStringLiteral("folder"), QStringLiteral("Sales.xlsx"));
        // Caught while it is written: the file's time is now.
        const QString arriving = src_ + QStringLiteral("Sales.xlsx");
        Put(arriving, arrival.part(newer_), QDateTime::currentDateTime());
        EXPECT_FALSE(s->GetLatest(gDB.get(), false));
        ExpectNothingTaken(*s, arriving, arrival.what);
        EXPECT_EQ(Files(dest_), QStringList{QStringLiteral("Sales.xlsx")});

        // The copying tool finishes and gives the file back its own, older time (cp -p, rsync
        // -t): the next pass takes it whole.
        Put(arriving, newer_, T(30));
        s->ClearFlags();
        EXPECT_TRUE(s->GetLatest(gDB.get(), false));
        EXPECT_EQ(testsupport::ReadBytes(dest_ + QStringLiteral("Sales.xlsx")), newer_);
        EXPECT_EQ(s->LastUpdated, T(30));
        EXPECT_EQ(Column(*s, QStringLiteral("LastUpdated")), QStringLiteral("2024-03-01 12:30:00"));
        EXPECT_EQ(s->LastChecked, T(30));
        EXPECT_FALSE(QFile::exists(picture_));
        EXPECT_EQ(Files(dest_), QStringList{QStringLiteral("Sales.xlsx")});
    }
}

TEST_F(HalfCopyTest, AFileArrivingInTheDestinationFolderIsTakenOnlyWhenWhole) {
    for (const Arrival& arrival : kArrivals) {
        SCOPED_TRACE(arrival.what);
        QDir(dest_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dest_));
        PromptScript::Reset();
        // Mail attachments and other tools' copies land here directly.
        auto s = SourceInUse(QStringLiteral("default"), QStringLiteral("Sales*.xlsx"));
        const QString arriving = dest_ + QStringLiteral("Sales_march.xlsx");
        Put(arriving, arrival.part(newer_), QDateTime::currentDateTime());
        EXPECT_FALSE(s->GetLatest(gDB.get(), false));
        ExpectNothingTaken(*s, arriving, arrival.what);
        // The pass has its verdict: the other panels of the source ask no more.
        EXPECT_TRUE(s->GetLatest(gDB.get(), false));

        Put(arriving, newer_, T(30));
        s->ClearFlags();
        EXPECT_TRUE(s->GetLatest(gDB.get(), false));
        EXPECT_EQ(s->NewestFile, QStringLiteral("Sales_march.xlsx"));
        EXPECT_EQ(Column(*s, QStringLiteral("NewestFile")), QStringLiteral("Sales_march.xlsx"));
        EXPECT_EQ(s->LastChecked, T(30));
        EXPECT_FALSE(QFile::exists(picture_));
    }
}

TEST_F(HalfCopyTest, AWorkbookBeingRewrittenInPlaceIsNeitherRecalculatedNorTaken) {
    for (const Arrival& arrival : kArrivals) {
        SCOPED_TRACE(arrival.what);
        PromptScript::Reset();
        auto s = SourceInUse(QStringLiteral("refresh"), QStringLiteral("Sales.xlsx"));
        const QString inUse = dest_ + QStringLiteral("Sales.xlsx");
        Put(inUse, arrival.part(newer_), QDateTime::currentDateTime());
        EXPECT_FALSE(s->GetLatest(gDB.get(), false));
        EXPECT_TRUE(LogText().contains(inUse + QStringLiteral(" is not recalculated yet: ")));
        EXPECT_EQ(s->LastUpdated, T(0));
        EXPECT_EQ(s->LastChecked, T(0));
        EXPECT_EQ(Column(*s, QStringLiteral("LastChecked")), QStringLiteral("2024-03-01 12:00:00"));
        EXPECT_TRUE(QFile::exists(picture_));
        EXPECT_TRUE(PromptScript::Messages().isEmpty())
            << PromptScript::Messages().join('\n').toStdString();
        // Left as the tool writes it: nothing saved over it.
        EXPECT_EQ(testsupport::ReadBytes(inUse), arrival.part(newer_));
    }
}

TEST_F(HalfCopyTest, AFullDiskInThePeriodicPassAsksNothingAndTheNextPassCopies) {
    testsupport::MountedDisk disk(InFolder(QStringLiteral("usb")), 4 << 20);
    ASSERT_MOUNTED(disk);
    dest_ = disk.Path() + QLatin1Char('/');
    auto s = SourceInUse(QStringLiteral("folder"), QStringLiteral("Sales.xlsx"));
    const QString arriving = src_ + QStringLiteral("Sales.xlsx");
    Put(arriving, newer_, T(30));
    ASSERT_TRUE(disk.Fill());
    {
        // The periodic pass: nobody is there to answer a question.
        const UnattendedWork unattended;
        EXPECT_FALSE(s->GetLatest(gDB.get(), true));
    }
    EXPECT_EQ(PromptScript::Record().size(), 0u);
    EXPECT_EQ(s->LastUpdated, T(0));
    EXPECT_EQ(Column(*s, QStringLiteral("LastUpdated")), QStringLiteral("2024-03-01 12:00:00"));
    EXPECT_EQ(testsupport::ReadBytes(dest_ + QStringLiteral("Sales.xlsx")), inUse_);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Unable to copy ") + arriving +
                                   QStringLiteral(" to ") + dest_ +
                                   QStringLiteral(". The disk that holds ") + disk.Path() +
                                   QStringLiteral(" is full. The next update pass tries again.")))
        << LogText().toStdString();

    // Space freed: the next pass copies the version.
    disk.Free();
    s->ClearFlags();
    {
        const UnattendedWork unattended;
        EXPECT_TRUE(s->GetLatest(gDB.get(), true));
    }
    EXPECT_EQ(testsupport::ReadBytes(dest_ + QStringLiteral("Sales.xlsx")), newer_);
    EXPECT_EQ(s->LastUpdated, T(30));
    EXPECT_FALSE(QFile::exists(picture_));
}

TEST_F(HalfCopyTest, OddNamesAreCopiedUnderANameTheFolderTakesOrPassedOverWithAReason) {
    // A name at the file system's limit: its second version has no room for the time stamp a
    // series mask adds, so the name gives way to it.
    auto s = SourceInUse(QStringLiteral("folder"), QStringLiteral("L*.xlsx"));
    const QString stem = QStringLiteral("L") + QString(249, QLatin1Char('x'));
    const QString longName = stem + QStringLiteral(".xlsx");
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    Put(src_ + longName, inUse_, T(10));
    EXPECT_TRUE(s->GetLatest(gDB.get(), false));
    Put(src_ + longName, newer_, T(20));
    s->ClearFlags();
    EXPECT_TRUE(s->GetLatest(gDB.get(), false));
    EXPECT_TRUE(PromptScript::Messages().isEmpty())
        << PromptScript::Messages().join('\n').toStdString();
    const QStringList copies = Files(dest_);
    ASSERT_EQ(copies.size(), 3) << copies.join('\n').toStdString();
    const QString stamped = copies[0] == longName ? copies[1] : copies[0];
    EXPECT_EQ(QFile::encodeName(stamped).size(), 255);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Lx+_\\d{12}\\.xlsx$")).match(stamped).hasMatch())
        << stamped.toStdString();
    EXPECT_EQ(testsupport::ReadBytes(dest_ + stamped), newer_);
    EXPECT_EQ(s->NewestFile, stamped);
    EXPECT_TRUE(LogText().contains(src_ + longName + QStringLiteral(" is copied as ") + stamped +
                                   QStringLiteral(": with the time added its name would be "
                                                  "longer than the folder allows.")));

    // A newer file whose name is not UTF-8 text can't be read by its name: the log says so,
    // and the version in use stays.
    const QByteArray latin1 = QFile::encodeName(src_) + "L\xe9gumes.xlsx";
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, newer_.constData(), size_t(newer_.size())), newer_.size());
    ::close(fd);
    s->ClearFlags();
    EXPECT_FALSE(s->GetLatest(gDB.get(), false));
    EXPECT_EQ(s->NewestFile, stamped);
    EXPECT_TRUE(LogText().contains(src_ + QStringLiteral("L\uFFFDgumes.xlsx is passed over: its "
                                                         "name is not UTF-8 text")))
        << LogText().toStdString();
    ::unlink(latin1.constData());
}

TEST_F(HalfCopyTest, AVersionDatedFarAheadIsTakenOnceAndLaterVersionsStillCome) {
    auto s = SourceInUse(QStringLiteral("folder"), QStringLiteral("Sales*.xlsx"));
    const QDateTime year2100(QDate(2100, 1, 1), QTime(0, 0));
    Put(src_ + QStringLiteral("Sales_ahead.xlsx"), newer_, year2100);
    EXPECT_TRUE(s->GetLatest(gDB.get(), false));
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(s->NewestFile, QStringLiteral("Sales_ahead.xlsx"));
    EXPECT_LE(qAbs(s->LastUpdated.secsTo(now)), 60);
    EXPECT_LE(qAbs(s->LastChecked.secsTo(now)), 60);
    EXPECT_TRUE(LogText().contains(src_ + QStringLiteral("Sales_ahead.xlsx is dated 2100-01-01 "
                                                         "00:00:00, more than a day ahead of "
                                                         "this computer's clock")))
        << LogText().toStdString();

    // The next version, dated a minute from now, is newer than it.
    Put(src_ + QStringLiteral("Sales_next.xlsx"), inUse_, now.addSecs(60));
    s->ClearFlags();
    EXPECT_TRUE(s->GetLatest(gDB.get(), false));
    EXPECT_EQ(s->NewestFile, QStringLiteral("Sales_next.xlsx"));
    EXPECT_EQ(testsupport::ReadBytes(dest_ + QStringLiteral("Sales_next.xlsx")), inUse_);

    // A row that an earlier version left dated in 2100: the timer finds the source due again.
    Exec(QStringLiteral("UPDATE DsbPanelSource SET LastUpdated = ?, LastChecked = ? WHERE ID = ?"),
         {year2100, year2100, s->ID});
    s->LastUpdated = year2100;
    s->LastChecked = year2100;
    s->ClearFlags();
    (void)s->GetLatest(gDB.get(), true);
    EXPECT_LE(qAbs(s->LastChecked.secsTo(now)), 60);
    EXPECT_NE(Column(*s, QStringLiteral("LastUpdated")).left(4), QStringLiteral("2100"));
    EXPECT_NE(Column(*s, QStringLiteral("LastChecked")).left(4), QStringLiteral("2100"));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
}
