/*
 * Tests the Maildir-backed attachment search: WildcardToRegExp and StripTrailingWildcard on their
 * own, then NewestAttach, the Outlook_* instance routines, Outlook_SelectFolder and
 * MailFolderDialog against a shared store that the test support builds. Each OutlookTest starts in
 * ProgramFolderTest's folder. It opens the log, writes the store root into the INI's [Settings]
 * "Mail Store" key and clears gOutlookWasRunning, so a test that switches stores with UseStore
 * changes only its own run. Search wraps NewestAttach with the out/ folder, a since ten days
 * before kMailT0 and a newest time the caller may pass in. The tests then check the returned path,
 * the saved bytes, the newest time and what PromptScript and the log recorded.
 */
#include "ui/MailFolderDialog.h"
#include "services/UserPrompts.h"
#include "services/modUtilsINI.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsOutlook.h"

#include "MaildirFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

using testsupport::kMailT0;

// Turns an offset in seconds into a time counted from kMailT0, which the test mails are dated
// against; At(kDay) is one day after it and At(-10 * kDay) ten days before.
QDateTime At(qint64 secondsAfterT0) { return QDateTime::fromSecsSinceEpoch(kMailT0 + secondsAfterT0); }
// Seconds in one day, so offsets read as whole days: At(2 * kDay) is kMailT0 plus 172800 seconds.
constexpr qint64 kDay = 86400;

// Base for every search test here: a program folder with its own INI and log, pointed at a Maildir
// store before each test body runs.
class OutlookTest : public ProgramFolderTest {
protected:
    // The shared Maildir that every test reads unless it calls UseStore with another root.
    static QString StoreRoot() { return testsupport::SharedMaildirRoot(); }

    // Runs the base SetUp first so that the folder holding the INI and the log exists before they
    // are written. gOutlookWasRunning starts false so that tests can see a search set it.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        InitLog(GetLogFile(), false, false);
        UseStore(StoreRoot());
        gOutlookWasRunning = false;
    }
    // The store is chosen only through the INI value, as the program reads it. INI_WriteString
    // must return 0 or the assertion stops here.
    void UseStore(const QString& root) {
        ASSERT_EQ(INI_WriteString(GetINIFile(), QStringLiteral("Settings"),
                                  QStringLiteral("Mail Store"), root),
                  0);
    }
    // Attachments are saved here; the trailing slash lets expected paths be built as Out() + name.
    QString Out() const { return InFolder(QStringLiteral("out/")); }
    // Gives an empty array when the file is missing or can't be opened, so a content check fails
    // instead of the test crashing.
    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A search from 10 days before the fixture's dates with no newest time yet.
    QString Search(const QString& subject, const QString& attach, const QString& folder,
                   QDateTime* newest = nullptr, const QDateTime& since = At(-10 * kDay)) {
        // With no pointer from the caller, a local time takes NewestAttach's result and is
        // dropped. With a pointer, the caller can preset the newest time and see where the search
        // moved it.
        QDateTime local;
        QDateTime& n = newest ? *newest : local;
        // The store's own behaviour, on attachments of every kind; the source update's
        // workbooks-only rule has tests of its own.
        return NewestAttach(subject, attach, folder, since, Out(), n, SavableAttachments::Any);
    }
};

// The converted pattern is anchored only at its start: * becomes .*, ? becomes ., and every other
// character is escaped. For example, "Sales*.xls" gives "^Sales.*\.xls", which also matches "Sales
// 2007.xlsx" because the end stays open.
TEST(WildcardPatterns, TranslateWildcardsAndMatchEverythingElseLiterally) {
    EXPECT_EQ(WildcardToRegExp(QStringLiteral("*")), QStringLiteral("^.*"));
    EXPECT_EQ(WildcardToRegExp(QStringLiteral("a?c")), QStringLiteral("^a.c"));
    EXPECT_EQ(WildcardToRegExp(QStringLiteral("Re: x")), QStringLiteral("^Re: x"));
    EXPECT_EQ(WildcardToRegExp(QStringLiteral("Sales*.xls")), QStringLiteral("^Sales.*\\.xls"));
    // An empty pattern gives a bare "^", which matches any text.
    EXPECT_EQ(WildcardToRegExp(QString()), QStringLiteral("^"));

    // Compiles the converted pattern case-insensitively and reports whether it is found in the
    // text.
    auto matches = [](const QString& pattern, const QString& text) {
        return QRegularExpression(WildcardToRegExp(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(text)
            .hasMatch();
    };
    EXPECT_TRUE(matches(QStringLiteral("Re: x"), QStringLiteral("Re: x")));
    EXPECT_FALSE(matches(QStringLiteral("Re: x"), QStringLiteral("Re. x")));
    EXPECT_TRUE(matches(QStringLiteral("Sales*.xls"), QStringLiteral("Sales 2007.xlsx")));  // open end
    EXPECT_TRUE(matches(QStringLiteral("sales*"), QStringLiteral("SALES.XLSX")));
    // The dot is escaped, so it needs a real dot and "SalesXxls" fails.
    EXPECT_FALSE(matches(QStringLiteral("Sales*.xls"), QStringLiteral("SalesXxls")));
    EXPECT_FALSE(matches(QStringLiteral("Sales"), QStringLiteral("My Sales")));  // anchored start
    EXPECT_TRUE(matches(QStringLiteral("Cost (Q1) [final] + $5"), QStringLiteral("Cost (Q1) [final] + $5")));
    // Regular-expression operators in a pattern stand for themselves: "a+b" needs a plus, and
    // "(x|y)" is no alternation.
    EXPECT_FALSE(matches(QStringLiteral("a+b"), QStringLiteral("aab")));
    EXPECT_FALSE(matches(QStringLiteral("(x|y)"), QStringLiteral("x")));
    // Backslashes and braces are literal too, and only letter case may differ.
    EXPECT_TRUE(matches(QStringLiteral("c:\\tmp\\{1}"), QStringLiteral("C:\\TMP\\{1}")));
    // Unbalanced brackets and parentheses are escaped as well, so the expression still compiles.
    EXPECT_TRUE(QRegularExpression(WildcardToRegExp(QStringLiteral("[(*"))).isValid());

    // Only a final * is dropped; a leading one stays, and an empty string stays empty.
    EXPECT_EQ(StripTrailingWildcard(QStringLiteral("Sales*")), QStringLiteral("Sales"));
    EXPECT_EQ(StripTrailingWildcard(QStringLiteral("*Sales")), QStringLiteral("*Sales"));
    EXPECT_EQ(StripTrailingWildcard(QString()), QString());
}

TEST_F(OutlookTest, PatternsMatchSubjectsAndNamesFullOfSpecialCharacters) {
    // A folder value is the folder's path in the store, a back-quote, and then the name shown to
    // the user.
    const QString patterns = QStringLiteral("Patterns`Patterns");
    // "ReX x" is the newer mail, but the colon of the pattern is a colon.
    const QString saved = Search(QStringLiteral("Re: x"), QStringLiteral("plain"), patterns);
    // The one-byte content "p" shows that the mail with the literal colon was taken.
    EXPECT_EQ(ReadBytes(saved), QByteArray("p"));
    // The subject matches regardless of case, and "+", "(" and ")" in the attachment pattern are
    // plain characters.
    EXPECT_EQ(Search(QStringLiteral("cost (q1) [final] + $5"), QStringLiteral("a+b (1).xlsx"), patterns),
              Out() + QStringLiteral("a+b (1).xlsx"));
    // Without the plus, no attachment name starts with "ab (1)", so nothing is saved and the
    // result is empty.
    EXPECT_EQ(Search(QStringLiteral("Cost (Q1) [final] + $5"), QStringLiteral("ab (1)*"), patterns), QString());
    // The same attachment again: its name is taken now.
    const QString again = Search(QStringLiteral("Cost?(Q1)*"), QStringLiteral("a?b*"), patterns);
    // The second save of a name already in out/ gets an underscore and twelve digits before the
    // extension.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/out/a\\+b \\(1\\)_\\d{12}\\.xlsx$")).match(again).hasMatch())
        << again.toStdString();
}

// Across the Inbox, the mail chosen is the latest one with a matching attachment, and within that
// mail the last matching attachment wins.
TEST_F(OutlookTest, SavesTheLastMatchingAttachmentOfTheLatestMatchingMail) {
    QDateTime newest;
    const QString saved = Search(QStringLiteral("sales report*"), QStringLiteral("Sales*.xlsx"),
                                 QString(), &newest);
    // Week 47 is newer but its attachment is a .csv; of week 46 the draft comes first.
    EXPECT_EQ(saved, Out() + QStringLiteral("Sales 2023-46.xlsx"));
    // The newest time becomes the chosen mail's received time, one day after kMailT0.
    EXPECT_EQ(newest, At(kDay));
    // The expected content is the bytes 0 to 255 four times over, reversed: 1024 bytes running
    // from 255 down to 0, four times.
    QByteArray expected;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b)
            expected += char(b);
    std::reverse(expected.begin(), expected.end());
    // The attachment is a whole zip (stored, not deflated) around those bytes.
    EXPECT_EQ(testsupport::HeldInZip(ReadBytes(saved)), expected);
    EXPECT_EQ(QFileInfo(saved).lastModified(), At(kDay));  // the mail's received time
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    // NewestAttach releases the store through Outlook_Exit before it returns.
    EXPECT_TRUE(LogText().contains(QStringLiteral("post Outlook_Exit")));
    // SetUp cleared the flag, so the search's attaching to the store set it.
    EXPECT_TRUE(gOutlookWasRunning);

    // The unread mail in new/ with its quoted-printable attachment.
    const QString csv = Search(QStringLiteral("Sales"), QStringLiteral("*.csv"), QString(), &newest);
    // newest is At(kDay) from the first search, and the CSV mail is later, at At(2 * kDay), so it
    // is chosen and moves newest on.
    EXPECT_EQ(csv, Out() + QStringLiteral("Sales 2023-47.csv"));
    EXPECT_EQ(newest, At(2 * kDay));
    // The quoted-printable body is saved decoded, with its semicolons and line breaks as text.
    EXPECT_TRUE(ReadBytes(csv).startsWith("Region;Total\nNord;1 234,50 "));

    // RFC 2231 and RFC 2047 encoded names are matched and saved decoded.
    EXPECT_EQ(Search(QStringLiteral("Zahlen f?r"), QString::fromUtf8("ü*"), QString()),
              Out() + QString::fromUtf8("Übersicht März.xlsx"));
    // "`Inbox" names the Inbox explicitly, with an empty path before the back-quote.
    EXPECT_EQ(Search(QStringLiteral("Encoded"), QString::fromUtf8("äpfel*"), QStringLiteral("`Inbox")),
              Out() + QString::fromUtf8("Äpfel und Birnen.xlsx"));
}

// The part before the back-quote picks the folder: nested folders are joined with "/", and the
// part after it is used only in messages.
TEST_F(OutlookTest, FolderValuesNameTheFolderByItsPath) {
    // No back-quote: the value is a name only, and that means the Inbox.
    for (const QString& value : {QString(), QStringLiteral("Reports")}) {
        // Neither value finds a Monthly mail with a "report" attachment, and neither raises a box.
        EXPECT_EQ(Search(QStringLiteral("Monthly"), QStringLiteral("report"), value), QString());
        EXPECT_TRUE(PromptScript::Messages().isEmpty());
    }
    // The same subject and attachment pattern find a different mail in each folder, so the saved
    // name shows which folder was read.
    EXPECT_EQ(Search(QStringLiteral("Monthly"), QStringLiteral("report"), QStringLiteral("Reports`Reports")),
              Out() + QStringLiteral("report.xlsx"));
    EXPECT_EQ(Search(QStringLiteral("Monthly"), QStringLiteral("report"), QStringLiteral("Reports/2024`2024")),
              Out() + QStringLiteral("report-2024.xlsx"));
    // The 2019 mail is far older than the default ten-day window, so since is moved back 500 days.
    EXPECT_EQ(Search(QStringLiteral("Monthly"), QStringLiteral("*"), QStringLiteral("Archive/2019`2019"),
                     nullptr, At(-500 * kDay)),
              Out() + QStringLiteral("archive-2019.xlsx"));

    // A folder that is gone: the name part is what the user is told.
    EXPECT_EQ(Search(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("Old/Gone`Gone Folder")), QString());
    // The box names the folder by the part after the back-quote and adds the store root.
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{"[Gone Folder] not found in the mail store " + StoreRoot() +
                          ". Unable to check for newest files."});
    // A missing folder is shown as critical.
    EXPECT_EQ(PromptScript::Record().back().style, vbCritical);
    // A level that holds folders but no mails is no folder either, and no path leaves the store.
    EXPECT_EQ(Search(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("Deep`Deep")), QString());
    EXPECT_EQ(Search(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("../Maildir`x")), QString());
    // One box for each of the three refused folders: Gone, Deep and ../Maildir.
    EXPECT_EQ(PromptScript::Messages().size(), 3);
}

// Two mails in Ties share one received time, and the search keeps the one it met first.
TEST_F(OutlookTest, EqualTimesKeepTheFirstMail) {
    QDateTime newest;
    const QString saved = Search(QStringLiteral("Tie"), QStringLiteral("tie"), QStringLiteral("Ties`Ties"), &newest);
    EXPECT_EQ(saved, Out() + QStringLiteral("tie.xlsx"));
    // The content "first" shows which of the two tied mails was saved; newest is their shared
    // time, At(0).
    EXPECT_EQ(ReadBytes(saved), QByteArray("first"));
    EXPECT_EQ(newest, At(0));
}

// With since at At(kDay), the mail received at exactly At(kDay) is not newer than since. It still
// moves newest but is not written.
TEST_F(OutlookTest, AMailNotNewerThanSinceIsFoundButNotSaved) {
    QDateTime newest;
    EXPECT_EQ(Search(QStringLiteral("Sales"), QStringLiteral("*.xlsx"), QString(), &newest, At(kDay)),
              QString());
    EXPECT_EQ(newest, At(kDay));  // found: the newest time moved to it
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("Sales 2023-46.xlsx")));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());

    // A mail not later than the newest time already known is never chosen.
    newest = At(kDay);
    EXPECT_EQ(Search(QStringLiteral("Sales"), QStringLiteral("*.xlsx"), QString(), &newest), QString());
    EXPECT_EQ(newest, At(kDay));

    // Mails received before the day of `since` are not looked at.
    newest = QDateTime();
    EXPECT_EQ(Search(QStringLiteral("Sales"), QStringLiteral("*.xlsx"), QString(), &newest, At(5 * kDay)),
              QString());
    EXPECT_FALSE(newest.isValid());
}

TEST_F(OutlookTest, ATakenNameGetsATimeStamp) {
    // out/ may not exist before a search makes it, so it is created here to place the clashing
    // file.
    ASSERT_TRUE(QDir().mkpath(Out()));
    testsupport::WriteText(Out() + QStringLiteral("Sales 2023-46.xlsx"), QStringLiteral("old"));
    const QString saved = Search(QStringLiteral("Sales"), QStringLiteral("Sales*.xlsx"), QString());
    // The clash is resolved by appending an underscore and twelve digits, not by overwriting.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/out/Sales 2023-46_\\d{12}\\.xlsx$")).match(saved).hasMatch())
        << saved.toStdString();
    // The saved copy is the full 1024-byte attachment seen in the earlier test.
    EXPECT_EQ(testsupport::HeldInZip(ReadBytes(saved)).size(), 1024);
    // The existing file keeps its own content.
    EXPECT_EQ(testsupport::ReadText(Out() + QStringLiteral("Sales 2023-46.xlsx")), QStringLiteral("old"));
}

// The Hostile mail's attachments are saved under names that stay inside out/.
TEST_F(OutlookTest, HostileAttachmentNamesStayInTheOutputFolder) {
    const QString hostile = QStringLiteral("Hostile`Hostile");
    EXPECT_EQ(Search(QStringLiteral("Hostile"), QStringLiteral(".bash"), hostile), Out() + QStringLiteral(".bashrc"));
    EXPECT_EQ(ReadBytes(Out() + QStringLiteral(".bashrc")), QByteArray("dotfile"));
    // Nothing lands beside out/ in the program folder.
    EXPECT_FALSE(QFileInfo::exists(InFolder(QStringLiteral(".bashrc"))));
    EXPECT_EQ(Search(QStringLiteral("Hostile"), QStringLiteral("win"), hostile), Out() + QStringLiteral("win.ini"));
    EXPECT_EQ(Search(QStringLiteral("Hostile"), QStringLiteral("abc"), hostile), Out() + QStringLiteral("abc.txt"));
    // The last matching attachment has an empty name.
    EXPECT_EQ(Search(QStringLiteral("Hostile"), QStringLiteral("*"), hostile), Out() + QStringLiteral("attachment"));
    // An attachment with an empty name is saved as "attachment".
    EXPECT_EQ(ReadBytes(Out() + QStringLiteral("attachment")), QByteArray("empty"));
    // A hidden file is a taken name too.
    const QString again = Search(QStringLiteral("Hostile"), QStringLiteral(".bash"), hostile);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/out/\\.bashrc_\\d{12}$")).match(again).hasMatch())
        << again.toStdString();
    // Five entries: .bashrc, win.ini, abc.txt, attachment and the stamped copy of .bashrc.
    EXPECT_EQ(QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
    // Counting with and without hidden entries gives the same number, so no hidden file was
    // written into the program folder.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              QDir(Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Builds a small store of its own so that each broken or odd attachment can be added one mail at a
// time.
TEST_F(OutlookTest, AttachmentsThatCantBeSavedSoundlyAreReportedAndOthersGetSafeNames) {
    // A store of two mails: the newer one's attachment is broken base64.
    const QString root = InFolder(QStringLiteral("store"));
    // cur and new are what make a folder a Maildir; tmp is created alongside them.
    for (const char* sub : {"cur", "new", "tmp"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
    // Each mail's file name in cur starts with kMailT0 plus the given offset, and every mail
    // carries the same Date header. The attachment name is sent in the filename*=UTF-8'' form.
    auto mail = [&](qint64 at, const QByteArray& name, const QByteArray& content) {
        QFile f(root + QStringLiteral("/cur/") + QString::number(kMailT0 + at) + QStringLiteral(".M1P1.sbtest:2,S"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Date: Tue, 14 Nov 2023 22:13:20 +0000\nFrom: a@example.com\nSubject: Figures\n"
                "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                "Content-Type: application/octet-stream\nContent-Disposition: attachment; "
                "filename*=UTF-8''" + name + "\nContent-Transfer-Encoding: base64\n\n" + content +
                "\n--b--\n");
    };
    // The encoded character between "report" and "xslx" is left out of the saved name, while the
    // content is saved as it came.
    mail(10, "report%E2%80%AExslx.exe", QByteArray("MZ").toBase64());
    UseStore(root);
    EXPECT_EQ(Search(QStringLiteral("Figures"), QStringLiteral("report"), QString()),
              Out() + QStringLiteral("reportxslx.exe"));
    EXPECT_EQ(ReadBytes(Out() + QStringLiteral("reportxslx.exe")), QByteArray("MZ"));

    // A later mail whose attachment body is not valid base64.
    mail(20, "figures.xlsx", "%%% this is no base64 %%%");
    // Clears earlier boxes so that only this search's box is counted.
    PromptScript::Reset();
    EXPECT_EQ(Search(QStringLiteral("Figures"), QStringLiteral("figures"), QString()), QString());
    // The user sees the usual save failure, which names the target path; the log gives the base64
    // reason.
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{QStringLiteral("Unable to save attachment as [") + Out() +
                          QStringLiteral("figures.xlsx].  Make sure you have proper rights to the folder.")});
    EXPECT_TRUE(LogText().contains(QStringLiteral("figures.xlsx can't be written: the attachment's "
                                                  "base64 content is broken")));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("figures.xlsx")));
    // Still only the first attachment: no partial file of the broken one is left behind.
    EXPECT_EQ(QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("reportxslx.exe")});

    // In the periodic pass nobody is there to close a box: the failure goes to the log and
    // the status bar, and the next pass tries again.
    PromptScript::Reset();
    {
        // While this object lives, the failure produces no box. The text reaches the log once.
        const UnattendedWork unattended;
        EXPECT_EQ(Search(QStringLiteral("Figures"), QStringLiteral("figures"), QString()), QString());
    }
    EXPECT_EQ(PromptScript::Messages(), QStringList{});
    EXPECT_EQ(LogText().count(QStringLiteral("Unable to save attachment as [") + Out() +
                              QStringLiteral("figures.xlsx]")),
              1);

    // A workbook the panels could never read, a zip bomb, is not saved for a source: one
    // reason in the log, nothing in the folder, no box.
    const QByteArray bomb =
        testsupport::ReadBytes(QStringLiteral(SB_FIXTURE_DIR "/bad/bomb_part.xlsx"));
    // Stops the test if the bomb file couldn't be read, since an empty attachment would prove
    // nothing.
    ASSERT_FALSE(bomb.isEmpty());
    // Offset 30 makes the bomb mail the latest in this store.
    mail(30, "bomb.xlsx", bomb.toBase64());
    QDateTime newest;
    // Calls NewestAttach directly with SavableAttachments::Workbooks, the kind that checks a
    // workbook before saving it.
    EXPECT_EQ(NewestAttach(QStringLiteral("Figures"), QStringLiteral("bomb"), QString(), At(-kDay),
                           Out(), newest, SavableAttachments::Workbooks),
              QString());
    EXPECT_EQ(PromptScript::Messages(), QStringList{});
    // The log names the attachment and the part that was refused.
    EXPECT_TRUE(LogText().contains(QStringLiteral("The attachment bomb.xlsx is not saved: part ")))
        << LogText().toStdString();
    EXPECT_TRUE(LogText().contains(QStringLiteral("(a zip bomb).")));
    // The folder still holds only the first attachment.
    EXPECT_EQ(QDir(Out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("reportxslx.exe")});

    // A mail whose delivery time lies in 2100 counts from when it was stored here: later
    // mails still come after it.
    const qint64 year2100 = QDateTime(QDate(2100, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    // The offset puts the file name's time at 2100-01-01, kMailT0 plus the difference.
    mail(year2100 - kMailT0, "ahead.xlsx", QByteArray("ahead").toBase64());
    // newest is cleared so that the earlier searches' time can't hide this mail.
    newest = QDateTime();
    EXPECT_EQ(Search(QStringLiteral("Figures"), QStringLiteral("ahead"), QString(), &newest),
              Out() + QStringLiteral("ahead.xlsx"));
    // The newest time lands within a minute of now, not in 2100.
    EXPECT_LE(qAbs(newest.secsTo(QDateTime::currentDateTime())), 60);
}

// In the Broken folder, mails that can't be parsed are logged as skipped while the search goes on
// with the rest.
TEST_F(OutlookTest, MalformedMailsAreSkippedWithAnEvent) {
    QDateTime newest;
    const QString saved = Search(QStringLiteral("Data feed"), QStringLiteral("feed"),
                                 QStringLiteral("Broken`Broken"), &newest, At(-kDay));
    // feed-3 is newer but cut short; the undated mail can't be placed.
    EXPECT_EQ(saved, Out() + QStringLiteral("feed-2.csv"));
    EXPECT_EQ(ReadBytes(saved), QByteArray("two"));
    // newest is feed-2's time, 20 seconds after kMailT0.
    EXPECT_EQ(newest, At(20));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());
    const QString log = LogText();
    // Exactly three skips: one not MIME, one cut short, and one undated.
    EXPECT_EQ(log.count(QStringLiteral("Mail skipped: ")), 3) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("M2P400.sbtest:2,S is not a MIME mail")));
    EXPECT_TRUE(log.contains(QStringLiteral("M4P400.sbtest:2,S is not a sound MIME mail")));
    EXPECT_TRUE(log.contains(QStringLiteral("undated.M5P400.sbtest:2,S has neither a Date nor a Received header")));
    // The old noise lies before the day of `since`: it is never read.
    EXPECT_FALSE(log.contains(QStringLiteral("M6P400")));

    // The truncated mail's subject doesn't match another search: its body is never read.
    ResetLog();
    InitLog(GetLogFile(), true, false);
    EXPECT_EQ(Search(QStringLiteral("Other"), QStringLiteral("*"), QStringLiteral("Broken`Broken"), nullptr, At(-kDay)),
              QString());
    // Two skips remain. The cut-short mail is no longer reported because its subject fails first.
    EXPECT_EQ(LogText().count(QStringLiteral("Mail skipped: ")), 2) << LogText().toStdString();
    EXPECT_FALSE(LogText().contains(QStringLiteral("M4P400")));
}

// Store problems each raise a single box that explains the cause; output-folder problems raise
// their own box.
TEST_F(OutlookTest, ReportsAMissingStoreAndFoldersThatCantBeWritten) {
    // The box names the missing folder and the setting that names it.
    UseStore(InFolder(QStringLiteral("nowhere")));
    EXPECT_EQ(Search(QStringLiteral("*"), QStringLiteral("*"), QString()), QString());
    ASSERT_EQ(PromptScript::Record().size(), 1u);
    EXPECT_EQ(PromptScript::Record()[0].text,
              "Sheetbeacon is unable to check the mail for updates. The mail store folder " +
                  InFolder(QStringLiteral("nowhere")) +
                  " does not exist. It is set as \"Mail Store\" in section [Settings] of " +
                  GetINIFile() + ".");
    EXPECT_EQ(PromptScript::Record()[0].style, vbCritical);
    // The store never opened, so the flag stays as SetUp left it.
    EXPECT_FALSE(gOutlookWasRunning);

    // A folder that is there but holds no Maildir is told apart from a missing one.
    PromptScript::Reset();
    // The program folder exists but has no cur or new, which gives a different message from a
    // missing folder.
    UseStore(Folder());
    EXPECT_EQ(Search(QStringLiteral("*"), QStringLiteral("*"), QString()), QString());
    ASSERT_EQ(PromptScript::Messages().size(), 1);
    EXPECT_TRUE(PromptScript::Messages()[0].contains(
        "The mail store folder " + Folder() + " is not a Maildir folder (it has no cur and new folders)."));

    UseStore(StoreRoot());
    PromptScript::Reset();
    QDateTime newest;
    // An output folder below a missing one can't be made, and the box names the full path.
    const QString deep = InFolder(QStringLiteral("missing/deeper/"));
    EXPECT_EQ(NewestAttach(QStringLiteral("Tie"), QStringLiteral("*"), QStringLiteral("Ties`Ties"), At(-kDay), deep,
                           newest),
              QString());
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{"Unable to create output path [" + deep + "].  Make sure you have rights to create the folder."});

    // A folder no file can be made in, not even by the superuser.
    PromptScript::Reset();
    newest = QDateTime();
    EXPECT_EQ(NewestAttach(QStringLiteral("Tie"), QStringLiteral("*"), QStringLiteral("Ties`Ties"), At(-kDay),
                           QStringLiteral("/proc/"), newest),
              QString());
    EXPECT_EQ(PromptScript::Messages(),
              QStringList{"Unable to save attachment as [/proc/tie.xlsx].  Make sure you have proper rights to the folder."});
    // A save failure is shown as an exclamation, while a missing store or folder is critical.
    EXPECT_EQ(PromptScript::Record()[0].style, vbExclamation);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Error during call to SaveAsFile. ErrNum = 75 ")));
}

// Outlook_GetInstance attaches to the store named in the INI, and Outlook_Exit releases it.
TEST_F(OutlookTest, TheInstanceIsTheStoreWhenItsRootIsAMaildir) {
    OutlookInstance olApp;
    // Attaching also marks the instance as running.
    EXPECT_TRUE(Outlook_GetInstance(olApp));
    ASSERT_TRUE(olApp);
    EXPECT_TRUE(gOutlookWasRunning);
    mail::Store* held = olApp.get();
    // Outlook_Init succeeds on an instance already held and keeps the same store object.
    EXPECT_TRUE(Outlook_Init(olApp));
    EXPECT_EQ(olApp.get(), held);  // an instance already held is kept
    // After Exit the holder is empty.
    Outlook_Exit(olApp);
    EXPECT_FALSE(olApp);

    // "~/" in the INI value is the home folder.
    UseStore(QStringLiteral("~/") + QDir::home().relativeFilePath(StoreRoot()));
    EXPECT_TRUE(Outlook_GetInstance(olApp));
    Outlook_Exit(olApp);

    // Not set: ~/Maildir.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", Folder().toUtf8());
    UseStore(QString());
    // No Maildir exists under the faked home yet, so attaching fails.
    EXPECT_FALSE(Outlook_GetInstance(olApp));
    // Creating cur and new is enough to make ~/Maildir a store.
    ASSERT_TRUE(QDir().mkpath(InFolder(QStringLiteral("Maildir/cur"))) &&
                QDir().mkpath(InFolder(QStringLiteral("Maildir/new"))));
    EXPECT_TRUE(Outlook_GetInstance(olApp));
    EXPECT_EQ(olApp->Root(), InFolder(QStringLiteral("Maildir")));
    Outlook_Exit(olApp);
    qputenv("HOME", home);

    // A store root that is itself the cur folder holds no cur or new, so it is not a Maildir.
    UseStore(StoreRoot() + QStringLiteral("/cur"));
    EXPECT_FALSE(Outlook_GetInstance(olApp));
    EXPECT_TRUE(PromptScript::Messages().isEmpty());  // attaching alone never complains
    // Init, unlike GetInstance, reports the failure in a box that names Outlook_Init, and leaves
    // the holder empty.
    EXPECT_FALSE(Outlook_Init(olApp));
    EXPECT_FALSE(olApp);
    EXPECT_FALSE(gOutlookWasRunning);
    ASSERT_EQ(PromptScript::Messages().size(), 1);
    EXPECT_TRUE(PromptScript::Messages()[0].contains(QStringLiteral("Outlook_Init")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("is not a Maildir folder")));
}

TEST_F(OutlookTest, SelectFolderReturnsTheStoredValueOfThePickedFolder) {
    // The queued answer stands in for the user's pick. The returned value rebuilds the name from
    // the path, so "whatever" becomes "2024".
    PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("Reports/2024`whatever"));
    EXPECT_EQ(Outlook_SelectFolder(), QStringLiteral("Reports/2024`2024"));
    PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("`Inbox"));
    EXPECT_EQ(Outlook_SelectFolder(), QStringLiteral("`Inbox"));
    EXPECT_FALSE(LogText().contains(QStringLiteral("No outlook folder selected.")));

    // With no answer queued the dialog counts as cancelled: empty result and a log line.
    EXPECT_EQ(Outlook_SelectFolder(), QString());  // cancelled
    EXPECT_TRUE(LogText().contains(QStringLiteral("No outlook folder selected.")));
    // "Deep" holds no mails, so picking it returns nothing, and no box is shown.
    PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("Deep`Deep"));
    EXPECT_EQ(Outlook_SelectFolder(), QString());
    EXPECT_TRUE(PromptScript::Messages().isEmpty());

    // With the store missing, the Init box comes first, then "Unable to open the mail store."
    UseStore(InFolder(QStringLiteral("nowhere")));
    PromptScript::QueueDialog(QStringLiteral("mailfolder"), QStringLiteral("Reports`Reports"));
    EXPECT_EQ(Outlook_SelectFolder(), QString());
    const QStringList shown = PromptScript::Messages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Outlook_Init")));
    EXPECT_TRUE(shown[0].contains(InFolder(QStringLiteral("nowhere")) + " does not exist."));
    EXPECT_EQ(shown[1], QStringLiteral("Unable to open the mail store."));
}

TEST_F(OutlookTest, FolderDialogShowsTheTreeAndPicksOnlyMaildirs) {
    const mail::Store store(StoreRoot());
    // The tree is built from the folders the store lists under its root.
    MailFolderDialog dialog(store.Folders());
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("tvwFolders"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    ASSERT_TRUE(tree && ok);
    // Clicks the item shown at that place of the tree, as the user would.
    auto select = [tree](const QStringList& names) {
        // Starts at the single top item, the Inbox, and follows child texts down. A name not found
        // makes item null, so the walk ends there.
        QTreeWidgetItem* item = tree->topLevelItem(0);
        for (const QString& name : names) {
            QTreeWidgetItem* next = nullptr;
            // If two children share a name, the later one is taken.
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(0) == name)
                    next = item->child(i);
            item = next;
        }
        if (item)
            tree->setCurrentItem(item);
        return item != nullptr;
    };
    // A single top-level Inbox with the store's eight folders below it.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Inbox"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 8);
    // The Inbox starts selected, its value is "`Inbox", and OK can be pressed.
    EXPECT_EQ(dialog.FolderValue(), QStringLiteral("`Inbox"));
    EXPECT_TRUE(ok->isEnabled());

    // Deep/Er holds no mails: it gives no value and OK is disabled.
    EXPECT_TRUE(select({"Deep", "Er"}));
    EXPECT_EQ(dialog.FolderValue(), QString());
    EXPECT_FALSE(ok->isEnabled());
    // A missing name selects nothing and leaves the current item as it was.
    EXPECT_FALSE(select({"Nope"}));

    EXPECT_TRUE(select({"Archive", "2019"}));
    EXPECT_TRUE(ok->isEnabled());
    // Clicking OK accepts the dialog, and the value keeps the picked folder's path and name.
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FolderValue(), QStringLiteral("Archive/2019`2019"));
}

}  // namespace
