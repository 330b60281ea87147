// Start-up end to end, the repository routines' reports, repository validation, the drill-back
// lookup and the key/value settings.

#include "TestSupport.h"

#include "services/App.h"
#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "services/modUtilsINI.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsRepository.h"
#include "services/modUtilsSQL.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using testsupport::ReadText;
using testsupport::WriteText;

namespace {
// The second box every failed start shows, after the box that gives the cause.
const QString kInitFailure = QStringLiteral(
    "Error occurred during initialization of Sheetbeacon.\r\n"
    "If this occurred right after install, try re-running the application \r\n"
    "by clicking on the icon in the desktop or via the Start menu.");
}

// Runs Main with recording steps so that tests see whether the window was built, shown or
// discarded, and in what order relative to the boxes.
class StartupTest : public ProgramFolderTest {
protected:
    // Start-up as the program runs it: the window built while the repository's key is derived,
    // shown once the repository is open, dropped when start-up is refused.
    bool RunMain() {
        // Cleared so that each run records only its own steps.
        window_.clear();
        MainWindowSteps steps;
        steps.build = [this] { window_ << QStringLiteral("build"); };
        // Records whether gDB was open when the window was shown.
        steps.show = [this] { window_ << (gDB ? QStringLiteral("show") : QStringLiteral("show, no repository")); };
        steps.discard = [this] {
            // Records how many boxes had been shown when the window was dropped; a count of 1
            // means it went after the cause but before the init-failure box.
            window_ << QStringLiteral("discard after %1 box(es)").arg(PromptScript::Record().size());
        };
        // Main's result is whether start-up went on: false on every refused start below, true once
        // the repository opened.
        return Main(steps);
    }
    QStringList window_;
};

TEST_F(StartupTest, MissingRepositoryEndsWithTwoBoxesAndNoWindow) {
    EXPECT_FALSE(RunMain());
    // No file: Main stops before building the window.
    EXPECT_EQ(window_, QStringList());  // no file: nothing to build a window for
    ASSERT_EQ(PromptScript::Record().size(), 2u);
    EXPECT_EQ(PromptScript::Record()[0].text,
              QStringLiteral("Project file [") + GetRepositoryFile() +
                  QStringLiteral("] not found.  Unable to continue loading Sheetbeacon."));
    // The cause is an OK-only exclamation, and the init failure that follows is informational.
    EXPECT_EQ(PromptScript::Record()[0].style, vbOKOnly | vbExclamation);
    EXPECT_EQ(PromptScript::Record()[1].text, kInitFailure);
    EXPECT_EQ(PromptScript::Record()[1].style, vbOKOnly | vbInformation);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Event at [Main.InitStandard]: Project file [")));
    EXPECT_FALSE(gDB);
}

TEST_F(StartupTest, WrongKeyOrOtherFileIsNotAValidProjectFile) {
    {
        // Created with another key inside a scope, so the handle is closed before Main opens the
        // file.
        auto other = db::Database::Create(GetRepositoryFile(), QStringLiteral("another key"));
        // The schema is applied so that only the key differs from a real repository.
        other->ExecuteScript(ReadText(testsupport::SchemaPath()));
    }
    EXPECT_FALSE(RunMain());
    EXPECT_EQ(window_, (QStringList{QStringLiteral("build"), QStringLiteral("discard after 1 box(es)")}));
    ASSERT_EQ(PromptScript::Messages().size(), 2);
    EXPECT_EQ(PromptScript::Messages()[0], QStringLiteral("Selected file is not a valid Sheetbeacon project file."));
    EXPECT_EQ(PromptScript::Messages()[1], kInitFailure);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Error on [UtilsSQL.SQL_OpenDatabase]")));
    EXPECT_FALSE(gDB);

    // Second case: a file that is not a database at all gives the same refusal.
    ResetLog();
    PromptScript::Reset();
    QFile::remove(GetRepositoryFile());
    WriteText(GetRepositoryFile(), QStringLiteral("PK\x03\x04 this is not a database"));
    EXPECT_FALSE(RunMain());
    EXPECT_EQ(PromptScript::Messages().value(0), QStringLiteral("Selected file is not a valid Sheetbeacon project file."));
    EXPECT_FALSE(gDB);
}

TEST_F(StartupTest, RepositoryBesideTheProgramIsCheckedLikeAnyOther) {
    testsupport::MakeRepository(GetRepositoryFile());
    // Adds a trigger to an otherwise valid repository; the file check refuses any file that holds
    // one.
    db::Database::Open(GetRepositoryFile(), DatabaseKey(kConnectString))
        ->ExecuteScript(QStringLiteral("CREATE TRIGGER Stamp AFTER UPDATE ON DsbSavedWorkspace "
                                       "BEGIN SELECT 1; END;"));
    EXPECT_FALSE(RunMain());
    EXPECT_EQ(window_, (QStringList{QStringLiteral("build"), QStringLiteral("discard after 1 box(es)")}));
    EXPECT_EQ(PromptScript::Messages().value(0),
              QStringLiteral("Selected file is not a valid Sheetbeacon project file."));
    EXPECT_TRUE(LogText().contains(GetRepositoryFile() +
                                   QStringLiteral(" is not a project file this program can read: "
                                                  "it holds a trigger (Stamp)")));
    EXPECT_FALSE(gDB);
}

TEST_F(StartupTest, ValidRepositoryOpensAndShowsTheWindow) {
    testsupport::MakeRepository(GetRepositoryFile());
    // Refresh Frequency from [Options] is read into gRefreshFrequency.
    testsupport::WriteText(GetINIFile(), QStringLiteral("[Options]\nRefresh Frequency=3\n"));
    // A copy of the bytes taken before the run is compared afterwards to show that opening wrote
    // nothing.
    const QByteArray before = testsupport::ReadBytes(GetRepositoryFile());
    EXPECT_TRUE(RunMain());
    EXPECT_EQ(window_, (QStringList{QStringLiteral("build"), QStringLiteral("show")}));
    ASSERT_TRUE(gDB);
    EXPECT_EQ(gRefreshFrequency, 3);
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Event at [Utils.InitRepository]: opened database at ") + GetRepositoryFile()));
    // A missing help file is only logged, and start-up goes on.
    EXPECT_TRUE(log.contains(QStringLiteral("Event at [modHTMLHelp.SetHelpFile]: ") + Folder() +
                             QStringLiteral("/Sheetbeacon.html not found. Will not be able to load help file.")));
    // Opening writes nothing to the file.
    EXPECT_EQ(testsupport::ReadBytes(GetRepositoryFile()), before);
}

TEST_F(StartupTest, TheStartRemovesWhatARunStoppedHalfWayLeftInTheFoldersItWrites) {
    // Which leftovers a save removes, and which it never touches, is the workbook writer's
    // test; here, the folders the start looks in.
    testsupport::MakeRepository(GetRepositoryFile());
    const QString dest = Folder() + QStringLiteral("/dest/");
    // A source whose DestFolder is dest makes the start look in that folder too.
    db::Database::Open(GetRepositoryFile(), DatabaseKey(kConnectString))
        ->Execute(QStringLiteral("INSERT INTO DsbPanelSource(FullPath, Mask, DestFolder, UpdateType) "
                                 "VALUES ('/x/s.xlsx', 's*.xlsx', ?, 'folder')"),
                  {dest});
    // Leftovers sit in the program folder, in a work folder, under Panels, under Recalculated and
    // in the source's destination folder.
    const QStringList left = {Folder() + QStringLiteral("/.sheetbeacon-AbC123"),
                              Folder() + QStringLiteral("/.sheetbeacon-Wk0001/export.pvds"),
                              Folder() + QStringLiteral("/Panels/.sheetbeacon-Pic001"),
                              Folder() + QStringLiteral("/Recalculated/7/.sheetbeacon-Rcl001"),
                              dest + QStringLiteral(".sheetbeacon-Cpy001")};
    for (const QString& path : left) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testsupport::WriteBytes(path, "half a file");
    }
    // Another user's is theirs to remove.
    const QString theirs = dest + QStringLiteral(".sheetbeacon-Other1");
    testsupport::WriteBytes(theirs, "someone else's");
    // Hands the file to another owner and group; the assertion needs chown to succeed.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);

    EXPECT_TRUE(RunMain());
    // A work folder is removed whole, so its folder is checked instead of the file inside it.
    for (QString path : left) {
        if (path.endsWith(QStringLiteral("export.pvds")))
            path = QFileInfo(path).absolutePath();  // the work folder goes whole
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_TRUE(LogText().contains(QStringLiteral("Removed ") + path +
                                       QStringLiteral(", which a run that was stopped before it had "
                                                      "finished writing left behind.")))
            << path.toStdString();
    }
    // The file owned by the other user stays.
    EXPECT_TRUE(QFileInfo::exists(theirs));
}

TEST_F(StartupTest, FoldersBesideTheProgramAreMadeOnDemand) {
    // Asking for the Panels folder creates it.
    EXPECT_EQ(GetPanelsFolder(), Folder() + QStringLiteral("/Panels/"));
    EXPECT_TRUE(QDir(Folder() + QStringLiteral("/Panels")).exists());
    EXPECT_EQ(GetTemplatesFolder(), Folder() + QStringLiteral("/Templates/"));
    EXPECT_EQ(GetRepositoryFile(), Folder() + QStringLiteral("/Sheetbeacon.pvdu"));
    // A path given with its trailing separator still yields a single "/" before the file name.
    App::SetPath(Folder() + QStringLiteral("/"));  // a folder given with its separator
    EXPECT_EQ(GetRepositoryFile(), Folder() + QStringLiteral("/Sheetbeacon.pvdu"));
}

class SqlRoutinesTest : public ProgramFolderTest {};

TEST_F(SqlRoutinesTest, AFailingStatementIsLoggedWithCallerEngineMessageAndStatement) {
    StartWithRepository();
    // The bound parameter is shown inline in the log's SQL line, with its quote doubled.
    EXPECT_FALSE(SQL_Execute(gDB.get(), QStringLiteral("UPDATE NoTable SET x = ? WHERE ID = 4"),
                             {QStringLiteral("it's")}, true, QStringLiteral("clsWorkspace"),
                             QStringLiteral("UpdateDB")));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Error on [UtilsSQL.SQL_Execute]")));
    EXPECT_TRUE(log.contains(QStringLiteral("\r\nCaller: clsWorkspace.UpdateDB\r\nno such table: NoTable\r\nSQL: UPDATE NoTable SET x = 'it''s' WHERE ID = 4")))
        << log.toStdString();
    ASSERT_EQ(PromptScript::Messages().size(), 1);
    // With the flag true, a box that starts with the error source is shown.
    EXPECT_TRUE(PromptScript::Messages()[0].startsWith(QStringLiteral("Error Source:  UtilsSQL.SQL_Execute\r\nNumber:  ")));

    PromptScript::Reset();
    std::unique_ptr<db::Recordset> rs;
    // With the flag false no box is shown, and an empty caller class leaves out the Caller line.
    EXPECT_FALSE(SQL_OpenRecordset(gDB.get(), rs, QStringLiteral("SELECT nothing FROM nowhere"), {}, false,
                                   QString(), QStringLiteral("Ignored")));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    EXPECT_FALSE(LogText().contains(QStringLiteral("Caller: .Ignored")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Error: (1) no such table: nowhere\r\nSQL: SELECT nothing FROM nowhere")));
}

TEST_F(SqlRoutinesTest, TransactionsKeepAllOrNothing) {
    StartWithRepository();
    // The first insert succeeds and the second fails. The lambda's false undoes the first insert,
    // so key "k" reads empty afterwards.
    const bool ok = SQL_InTransaction(gDB.get(), false, QStringLiteral("T"), QStringLiteral("t"), [] {
        return SQL_Execute(gDB.get(), QStringLiteral("INSERT INTO DsbSystem VALUES ('k','v')"), {}, false, QString(), QString()) &&
               SQL_Execute(gDB.get(), QStringLiteral("INSERT INTO Missing VALUES (1)"), {}, false, QString(), QString());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetSystemSettings(QStringLiteral("k")), QString());
    // A lambda that succeeds commits its write.
    EXPECT_TRUE(SQL_InTransaction(gDB.get(), false, QStringLiteral("T"), QStringLiteral("t"), [] {
        return SaveSystemSettings(QStringLiteral("k"), QStringLiteral("v"));
    }));
    EXPECT_EQ(GetSystemSettings(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(SqlRoutinesTest, ValidateRepositoryAcceptsOnlyKeyedRepositories) {
    const QString repo = InFolder(QStringLiteral("a.pvdu"));
    testsupport::MakeRepository(repo);
    EXPECT_TRUE(ValidateRepository(repo));  // empty dashboard table still counts

    const QString keyedOther = InFolder(QStringLiteral("b.pvdu"));
    // A keyed database of another kind is not a repository.
    testsupport::MakeLogDatabase(keyedOther);
    EXPECT_FALSE(ValidateRepository(keyedOther));

    const QString plain = InFolder(QStringLiteral("c.pvdu"));
    WriteText(plain, QStringLiteral("hello"));
    EXPECT_FALSE(ValidateRepository(plain));
    EXPECT_FALSE(ValidateRepository(InFolder(QStringLiteral("missing.pvdu"))));
    // Validation only answers; it never shows a box.
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
}

TEST_F(SqlRoutinesTest, DefaultRepositoryIsRememberedTrimmed) {
    EXPECT_EQ(GetDefaultRepository(), QString());
    // A value of blanks is stored trimmed, so it reads back as empty.
    SaveDefaultRepository(QStringLiteral("   "));
    EXPECT_EQ(GetDefaultRepository(), QString());
    // Quotes in the path are kept as given.
    SaveDefaultRepository(QStringLiteral("/srv/team's/Sheetbeacon.pvdu"));
    EXPECT_EQ(GetDefaultRepository(), QStringLiteral("/srv/team's/Sheetbeacon.pvdu"));
}

TEST_F(SqlRoutinesTest, DrillbackAndSettingsTakeAnyText) {
    StartWithRepository();
    ASSERT_TRUE(SQL_Execute(gDB.get(), QStringLiteral("INSERT INTO DsbDrillback (PanelSourceID, Sheet) VALUES (?,?)"),
                            {40000, QStringLiteral("Bob's data")}, false, QString(), QString()));
    EXPECT_TRUE(HasDrillback(40000, QStringLiteral("Bob's data"), gDB.get()));
    // The sheet name is compared regardless of case.
    EXPECT_TRUE(HasDrillback(40000, QStringLiteral("BOB'S DATA"), gDB.get()));
    EXPECT_FALSE(HasDrillback(40000, QStringLiteral("Other"), gDB.get()));
    // The same sheet under another PanelSourceID is not found.
    EXPECT_FALSE(HasDrillback(1, QStringLiteral("Bob's data"), gDB.get()));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());

    const QString key = QStringLiteral("it's a key");
    EXPECT_TRUE(SaveSystemSettings(key, QStringLiteral("O'Brien")));
    EXPECT_EQ(GetSystemSettings(key), QStringLiteral("O'Brien"));
    EXPECT_TRUE(DeleteSystemSettings(key));
    EXPECT_EQ(GetSystemSettings(key), QString());
    // A NULL value reads back as an empty string.
    ASSERT_TRUE(SQL_Execute(gDB.get(), QStringLiteral("INSERT INTO DsbSystem VALUES ('nullvalue', NULL)"), {}, false, QString(), QString()));
    EXPECT_EQ(GetSystemSettings(QStringLiteral("nullvalue")), QString());
}
