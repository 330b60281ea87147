// A stranger's shared file whose sources aim at the user's own folders and mail: the import
// shows every place its new sources would use and writes nothing without the user's yes, and
// once imported, opening the dashboard copies and saves nothing but workbooks, whatever its
// masks and patterns say. Real repositories, real folders and a real Maildir tree.

#include "SharingTestSupport.h"

#include "FixtureTools.h"
#include "MaildirFixture.h"
#include "model/clsPanelSource.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsINI.h"

#include <QDir>
#include <QFile>

namespace {

const QString kSuccess = QStringLiteral("Selected dashboard(s) were imported successfully.");

QDateTime At(int minutes) {
    return QDateTime(QDate(2024, 5, 1), QTime(9, 0)).addSecs(qint64(minutes) * 60);
}

class StrangerTest : public SharingTest {
protected:
    // A folder of the test's own, made with every parent; with a trailing "/".
    QString MakeFolder(const QString& relative) {
        const QString path = InFolder(relative);
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return path + QLatin1Char('/');
    }
    static void Write(const QString& path, const QByteArray& bytes, const QDateTime& when) {
        testsupport::WriteBytes(path, bytes);
        ASSERT_TRUE(AdjustFileTime(path, when)) << path.toStdString();
    }
    static QStringList Files(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    static void SetMail(db::Database& d, int32_t source, const QString& subject, const QString& attachment) {
        d.Execute(QStringLiteral("UPDATE DsbPanelSource SET OutlookFolder = '', OutlookSubject = ?, "
                                 "OutlookAttachment = ? WHERE ID = ?"),
                  {subject, attachment, source});
    }
};

}  // namespace

TEST_F(StrangerTest, ImportShowsEveryPlaceItsNewSourcesUseAndOpeningCopiesOnlyWorkbooks) {
    // Stand-ins for the user's keys, the folder whose files run at log-in, and a drop folder
    // the stranger can read.
    const QString ssh = MakeFolder("home/.ssh");
    const QString autostart = MakeFolder("home/.config/autostart");
    const QString drop = MakeFolder("drop");
    const QString books = MakeFolder("shared/books");
    const QString odd = MakeFolder(QStringLiteral("odd\u202Eslx.txt"));
    Write(ssh + "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n", At(30));
    Write(ssh + "id_rsa.pub", "ssh-ed25519 AAAA ann@home\n", At(20));
    const QString maildir = InFolder("Maildir");
    testsupport::MakeMaildirTree(maildir, true);

    // The stranger's repository.
    const int32_t ws = AddDashboard(*gDB, "Helpful figures");
    const int32_t keys = AddSource(*gDB, drop + "keys.xlsx", "folder", "id_*", drop, ssh);
    const int32_t mail = AddSource(*gDB, autostart + "updater.xlsx", "inbox", "*", autostart);
    SetMail(*gDB, mail, "*", "*");
    // Through the shared file's alternate path, to a folder that is there on this computer.
    const int32_t recalc = AddSource(*gDB, "/gone/away/books/book.xlsx", "refresh", "book.xlsx",
                                     "/gone/away/books/");
    gDB->Execute("INSERT INTO DsbAltPaths VALUES ('/gone/away/', ?)", {InFolder("shared/")});
    // A folder that hides where it leads: ".." parts and a character that turns text around.
    const int32_t tricky = AddSource(*gDB, odd + "t.xlsx", "default", "t.xlsx",
                                     drop + QStringLiteral("../odd\u202Eslx.txt/"));
    // One the importing repository already has: reused as it stands, so nothing new to show.
    const int32_t known = AddSource(*gDB, "/theirs/known.xlsx", "folder", "known*.xlsx", "/srv/known/");
    for (int32_t source : {keys, mail, recalc, tricky, known})
        AddPanel(*gDB, ws, source, QString("p%1").arg(source));
    AddPanel(*gDB, AddDashboard(*gDB, "Known only"), known, "k");
    const QString shared = InFolder("stranger.pvds");
    ASSERT_TRUE(Export({"Helpful figures", "Known only"}, shared));

    SwitchToNewRepository();
    ASSERT_EQ(INI_WriteString(GetINIFile(), "Settings", "Mail Store", maildir), 0);
    AddSource(*gDB, "/mine/known.xlsx", "folder", "known*.xlsx", "/srv/known/");
    const QStringList before = Dump(*gDB);

    const QString expected =
        "The selected dashboard(s) will use these places of this computer each time they are "
        "opened or refreshed:\r\n\r\n"
        "    " + ssh + "\r\n        workbooks are copied from it\r\n"
        "    " + drop + "\r\n        workbooks are copied into it; workbooks in it are shown\r\n"
        "    " + autostart + "\r\n        mail attachments are saved into it; workbooks in it are shown\r\n"
        "    the mail Inbox\r\n        its mail attachments are read\r\n"
        "    " + books + "\r\n        workbooks in it are recalculated and saved; workbooks in it are shown\r\n"
        "    " + drop + "../odd\\x{202e}slx.txt/ (that is " + InFolder("odd\\x{202e}slx.txt") +
        ")\r\n        workbooks in it are shown\r\n"
        "\r\nDo you want to import them? Choose No unless each of these places is meant for them.";

    // No: nothing is written, and the dialog stays for another choice.
    const auto declined = Import(shared, {"Helpful figures"}, false);
    EXPECT_EQ(declined.places, expected);
    EXPECT_EQ(declined.placesStyle, int(vbYesNo | vbQuestion | vbDefaultButton2));
    EXPECT_EQ(declined.messages, QStringList{});
    EXPECT_FALSE(declined.closed);
    EXPECT_EQ(Dump(*gDB), before);

    // A dashboard whose sources are all the user's own asks nothing.
    const auto knownOnly = Import(shared, {"Known only"});
    EXPECT_EQ(knownOnly.places, QString());
    EXPECT_EQ(knownOnly.messages, QStringList{kSuccess});

    // Yes: imported, with the folders shown.
    const auto agreed = Import(shared, {"Helpful figures"});
    EXPECT_EQ(agreed.places, expected);
    ASSERT_EQ(agreed.messages, QStringList{kSuccess});

    // Opening the dashboard runs an update pass over its sources.
    gSources = std::make_unique<clsSources>();
    ASSERT_TRUE(gSources->LoadAll(gDB.get()));
    const auto pass = [] {
        for (int i = 1; i <= gSources->Count(); ++i) {
            clsPanelSource* source = gSources->SourceByIndex(i);
            source->ClearFlags();
            (void)source->GetLatest(gDB.get(), false);
        }
    };
    pass();
    // The newest file the mask names is a key, and the newest mail carries a desktop entry:
    // neither is copied or saved. The older mail's workbook is.
    EXPECT_EQ(Files(drop), QStringList{});
    EXPECT_EQ(Files(autostart), QStringList{"figures.xlsx"});
    EXPECT_EQ(Files(ssh), (QStringList{"id_rsa", "id_rsa.pub"}));

    // A workbook the mask names is copied, though a key is newer still.
    const QByteArray workbook =
        testsupport::ReadBytes(testsupport::CalcMade(QStringLiteral("CalcViews.xlsx")));
    ASSERT_FALSE(workbook.isEmpty());
    Write(ssh + "id_report.xlsx", workbook, At(25));
    pass();
    EXPECT_EQ(Files(drop), QStringList{"id_report.xlsx"});
    EXPECT_EQ(testsupport::ReadBytes(drop + "id_report.xlsx"), workbook);
    EXPECT_EQ(Files(autostart), QStringList{"figures.xlsx"});
}

TEST_F(StrangerTest, AMaskThatNamesAFolderIsRefusedAtImportAndALinkIsNeverFollowed) {
    // The user's own workbook, two folders above the stranger's drop folder.
    const QString documents = MakeFolder("home/Documents");
    const QString drop = MakeFolder("drop");
    const QString incoming = MakeFolder("drop/in");
    const QByteArray salaries =
        testsupport::ReadBytes(testsupport::CalcMade(QStringLiteral("CalcViews.xlsx")));
    ASSERT_FALSE(salaries.isEmpty());
    Write(documents + "salaries-2026.xlsx", salaries, At(30));
    const QString reaching = QStringLiteral("../../home/Documents/*.xlsx");

    const int32_t ws = AddDashboard(*gDB, "Helpful figures");
    AddPanel(*gDB, ws, AddSource(*gDB, drop + "f.xlsx", "folder", reaching, drop, incoming), "p");
    const QString shared = InFolder("stranger.pvds");
    ASSERT_TRUE(Export({"Helpful figures"}, shared));

    SwitchToNewRepository();
    const QStringList before = Dump(*gDB);
    const auto refused = Import(shared, {"Helpful figures"});
    EXPECT_EQ(refused.places, QString());
    EXPECT_EQ(refused.messages,
              (QStringList{QStringLiteral("The file mask [") + reaching +
                               QStringLiteral("] of the source ") + drop +
                               QStringLiteral("f.xlsx is refused: it names a folder, and a file "
                                              "mask names files of one folder only."),
                           QStringLiteral("Nothing was imported.")}));
    EXPECT_FALSE(refused.closed);
    EXPECT_EQ(Dump(*gDB), before);

    // Such a mask in a repository (as an earlier version imported it) is never followed, and
    // neither is a link in a watched folder to a file elsewhere, however new.
    AddSource(*gDB, drop + "f.xlsx", "folder", reaching, drop, incoming);
    AddSource(*gDB, drop + "g.xlsx", "folder", "*.xlsx", drop, incoming);
    ASSERT_TRUE(QFile::link(documents + "salaries-2026.xlsx", incoming + "report.xlsx"));
    gSources = std::make_unique<clsSources>();
    ASSERT_TRUE(gSources->LoadAll(gDB.get()));
    for (int i = 1; i <= gSources->Count(); ++i) {
        clsPanelSource* source = gSources->SourceByIndex(i);
        source->ClearFlags();
        (void)source->GetLatest(gDB.get(), false);
    }
    EXPECT_EQ(Files(drop), QStringList{});
    EXPECT_EQ(PromptScript::Messages(), QStringList{});
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("The file mask [") + reaching +
                             QStringLiteral("] is not followed: it names a folder")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(incoming + QStringLiteral("report.xlsx is passed over: it is a link "
                                                       "to another file, which is not followed")));
}
