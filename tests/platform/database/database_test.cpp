// The keyed database layer: values travel bound, Null survives, transactions nest, and the
// online backup makes a file that opens with the same key.

#include "TestSupport.h"

#include "platform/database/Database.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kKey = QStringLiteral("Wren527");

// Each test gets its own repository file in a fresh temporary directory, built by
// testsupport::MakeRepository and opened with kKey, so no test sees rows another test left behind.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp before a path is built inside a directory that doesn't
        // exist.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("repo.pvdu"));
        testsupport::MakeRepository(path_);
        db_ = db::Database::Open(path_, kKey);
    }
    QTemporaryDir dir_;
    QString path_;
    // Declared after dir_, so it is destroyed first: the connection is closed before QTemporaryDir
    // removes the directory and the file in it.
    std::unique_ptr<db::Database> db_;
};

// Each name holds something that would break or change a statement if pasted into its text: a
// single quote, double quotes, backslashes, LIKE wildcards, non-Latin letters, and a whole
// statement fragment. Bound as parameters, each is stored verbatim and found again by exact
// equality, and DsbSystem still exists at the end.
TEST_F(DatabaseTest, AwkwardValuesAreStoredAndFoundAgainExactly) {
    const QStringList names = {QStringLiteral("Bob's data"), QStringLiteral("say \"hi\""),
                               QStringLiteral("C:\\x\\y"), QStringLiteral("100% _sure_"),
                               QStringLiteral("Größe – 東京"), QStringLiteral("'; DROP TABLE DsbSystem; --")};
    for (const QString& name : names)
        db_->Execute(QStringLiteral("INSERT INTO DsbSavedWorkspace (Name) VALUES (?)"), {name});
    for (const QString& name : names) {
        auto rs = db_->Query(QStringLiteral("SELECT ID, Name FROM DsbSavedWorkspace WHERE Name = ?"), {name});
        ASSERT_EQ(rs->RecordCount(), 1) << name.toStdString();
        // The column is declared as Name, yet "name" finds it, so recordset lookup by column name
        // ignores letter case.
        EXPECT_EQ(rs->Text(QStringLiteral("name")), name);
    }
    EXPECT_TRUE(db_->HasTable(QStringLiteral("DsbSystem")));
}

TEST_F(DatabaseTest, NamesCompareWithoutLetterCase) {
    db_->Execute(QStringLiteral("INSERT INTO DsbSavedWorkspace (Name) VALUES (?)"), {QStringLiteral("Sales")});
    // Plain '=' matches "Sales" against "SALES" with no COLLATE or lower() in the statement, so
    // the comparison itself ignores case.
    auto rs = db_->Query(QStringLiteral("SELECT ID FROM DsbSavedWorkspace WHERE Name = ?"), {QStringLiteral("SALES")});
    EXPECT_EQ(rs->RecordCount(), 1);
}

// A QDateTime on a leap day is bound and read back both as a date and as its stored text; a bound
// null QVariant stays Null. Null columns read as 0, as empty text, or as the fallback date the
// caller passes.
TEST_F(DatabaseTest, NullAndDatesReadBackThroughTheRecordset) {
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    db_->Execute(QStringLiteral("INSERT INTO DsbPanelSource (FullPath, LastUpdated, CheckEveryNMin) VALUES (?,?,?)"),
                 {QStringLiteral("/tmp/a.xlsx"), when, QVariant()});
    auto rs = db_->Query(QStringLiteral("SELECT * FROM DsbPanelSource"));
    // Without a row the reads below would only exercise end-of-set behaviour, so the test stops
    // here.
    ASSERT_FALSE(rs->EOF_());
    EXPECT_EQ(rs->Date(QStringLiteral("LastUpdated")), when);
    EXPECT_EQ(rs->Field(QStringLiteral("LastUpdated")).toString(), QStringLiteral("2024-02-29 23:59:58"));
    // CheckEveryNMin was bound as QVariant(), so it is Null, yet Number still gives 0. Mask was
    // never given a value, so it is Null too, and Text gives an empty string.
    EXPECT_TRUE(rs->IsNull(QStringLiteral("CheckEveryNMin")));
    EXPECT_EQ(rs->Number(QStringLiteral("CheckEveryNMin")), 0);
    EXPECT_TRUE(rs->IsNull(QStringLiteral("Mask")));
    EXPECT_EQ(rs->Text(QStringLiteral("Mask")), QString());
    const QDateTime fallback(QDate(1900, 1, 1), QTime(0, 0));
    // LastChecked is Null, so Date returns the fallback passed in.
    EXPECT_EQ(rs->Date(QStringLiteral("LastChecked"), fallback), fallback);
    // An unknown column name gives a null QVariant rather than throwing.
    EXPECT_TRUE(rs->Field(QStringLiteral("NoSuchColumn")).isNull());
    rs->MoveNext();
    EXPECT_TRUE(rs->EOF_());
    // Once past the last row, Field gives a null QVariant rather than the last row's value.
    EXPECT_TRUE(rs->Field(QStringLiteral("FullPath")).isNull());
}

TEST_F(DatabaseTest, KeysAreNeverHandedOutAgain) {
    db_->Execute(QStringLiteral("INSERT INTO DsbSavedPanel (WorkspaceID) VALUES (1)"));
    // LastInsertId is the ID of the row this connection inserted last.
    const qint64 first = db_->LastInsertId();
    db_->Execute(QStringLiteral("DELETE FROM DsbSavedPanel WHERE ID = ?"), {first});
    db_->Execute(QStringLiteral("INSERT INTO DsbSavedPanel (WorkspaceID) VALUES (1)"));
    // With only that one row ever present, plain max(rowid)+1 numbering would hand out first
    // again; the test demands a strictly larger key.
    EXPECT_GT(db_->LastInsertId(), first);
}

// An inner Commit keeps 'b' only as long as the outer transaction lives. An inner scope that ends
// without Commit undoes its own 'c' alone. When the uncommitted outer one ends, everything goes,
// 'a' and 'b' included, and the depth returns to 0.
TEST_F(DatabaseTest, TransactionsNestAndRollBackWhole) {
    {
        db::Transaction outer(*db_);
        db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('a','1')"));
        {
            db::Transaction inner(*db_);
            db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('b','2')"));
            inner.Commit();
        }
        {
            db::Transaction dropped(*db_);
            db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('c','3')"));
        }
        auto mid = db_->Query(QStringLiteral("SELECT * FROM DsbSystem"));
        // 'a' and 'b' are visible here; 'c' is already gone.
        EXPECT_EQ(mid->RecordCount(), 2);
        // outer is not committed: everything goes
    }
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT * FROM DsbSystem"))->RecordCount(), 0);
    EXPECT_EQ(db_->TransactionDepth(), 0);
}

// SetBeforeFirstWrite registers work that PrepareForWrite runs. Trace: the first run takes the
// failing statement and throws, so the work stays due. The second run inserts ('up', 1) inside an
// outer transaction that rolls back, so it is due again. The third run commits with its outer
// transaction, while the 'gone' insert after it is undone on its own. The final PrepareForWrite
// runs nothing, and exactly one row is left.
TEST_F(DatabaseTest, WorkBeforeTheFirstWriteRunsOnceUnlessARollbackUndidIt) {
    QStringList failing = {QStringLiteral("INSERT INTO NoSuchTable VALUES (1)")};
    db_->SetBeforeFirstWrite([&failing](db::Database& d) {
        d.Execute(failing.isEmpty() ? QStringLiteral("INSERT INTO DsbSystem VALUES ('up', 1)")
                                    : failing.takeFirst());
    });
    // takeFirst has emptied failing, so every later run of the work does the insert instead.
    EXPECT_THROW(db_->PrepareForWrite(), db::Error);  // and it stays due
    {
        db::Transaction outer(*db_);
        db::Transaction inner(*db_);
        db_->PrepareForWrite();
        inner.Commit();
    }  // the outer one rolls back, and the work with it
    {
        db::Transaction outer(*db_);
        // This run sits inside outer, so it lasts only because outer commits below.
        db_->PrepareForWrite();
        {
            db::Transaction after(*db_);
            db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('gone', 2)"));
        }  // what came after the work rolls back alone
        outer.Commit();
    }
    // The work is committed by now, so this call adds nothing; another run would make the count 2.
    db_->PrepareForWrite();
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT * FROM DsbSystem"))->RecordCount(), 1);
    EXPECT_EQ(db_->TransactionDepth(), 0);
}

// The db::Error carries the engine's message and the statement with its values filled in. Expanded
// shows that filling: text is quoted and its inner quote doubled, so it's becomes 'it''s'.
TEST_F(DatabaseTest, FailuresCarryTheEngineMessageAndTheExpandedStatement) {
    try {
        db_->Execute(QStringLiteral("INSERT INTO NoSuchTable (x) VALUES (?)"), {QStringLiteral("v")});
        FAIL() << "an insert into a missing table succeeded";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such table")));
        EXPECT_TRUE(e.statement().contains(QStringLiteral("NoSuchTable")));
    }
    EXPECT_EQ(db_->Expanded(QStringLiteral("SELECT * FROM DsbSystem WHERE PropertyKey = ?"), {QStringLiteral("it's")}),
              QStringLiteral("SELECT * FROM DsbSystem WHERE PropertyKey = 'it''s'"));
    // A statement whose placeholder gets no value throws instead of running.
    EXPECT_THROW(db_->Execute(QStringLiteral("SELECT ?"), {}), db::Error);
}

// Open throws db::Error for a missing path, and without creating that file. It throws too for the
// right file opened with a wrong key, for a plain text file, and for an empty path.
TEST_F(DatabaseTest, OpeningRefusesMissingFilesWrongKeysAndOtherFiles) {
    EXPECT_THROW(db::Database::Open(dir_.filePath(QStringLiteral("missing.pvdu")), kKey), db::Error);
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("missing.pvdu"))));
    EXPECT_THROW(db::Database::Open(path_, QStringLiteral("wrong")), db::Error);
    const QString text = dir_.filePath(QStringLiteral("notes.txt"));
    testsupport::WriteText(text, QStringLiteral("just some text, not a database at all\n"));
    EXPECT_THROW(db::Database::Open(text, kKey), db::Error);
    EXPECT_THROW(db::Database::Open(QString(), kKey), db::Error);
}

// An attached file must open with the same key. CREATE TABLE ... AS SELECT without a schema name
// creates the table in main, where TableNames and HasTable find it. A failed Attach registers no
// schema, so a query against 'bad' throws as well.
TEST_F(DatabaseTest, AttachWithTheKeyAndRefuseAWrongOne) {
    const QString other = dir_.filePath(QStringLiteral("shared.pvds"));
    testsupport::MakeRepository(other);
    {
        auto shared = db::Database::Open(other, kKey);
        shared->Execute(QStringLiteral("INSERT INTO DsbSavedWorkspace (Name) VALUES ('Remote')"));
    }
    db_->Attach(other, QStringLiteral("shared"), kKey);
    auto rs = db_->Query(QStringLiteral("SELECT Name FROM shared.DsbSavedWorkspace"));
    ASSERT_EQ(rs->RecordCount(), 1);
    db_->Execute(QStringLiteral("CREATE TABLE TempSources AS SELECT 0 AS NewID, * FROM shared.DsbPanelSource"));
    EXPECT_TRUE(db_->TableNames().contains(QStringLiteral("TempSources")));
    db_->DropTable(QStringLiteral("TempSources"));
    EXPECT_FALSE(db_->HasTable(QStringLiteral("TempSources")));
    db_->Detach(QStringLiteral("shared"));
    EXPECT_THROW(db_->Attach(other, QStringLiteral("bad"), QStringLiteral("nope")), db::Error);
    // The failed attach left nothing attached under that name.
    EXPECT_THROW(db_->Query(QStringLiteral("SELECT * FROM bad.DsbSavedWorkspace")), db::Error);
}

// BackupTo writes a copy with every row that opens only with kKey, not with another key.
TEST_F(DatabaseTest, BackupMakesAKeyedCopyOfEveryRow) {
    db_->Execute(QStringLiteral("INSERT INTO DsbSavedWorkspace (Name) VALUES ('Kept')"));
    const QString copy = dir_.filePath(QStringLiteral("copy.pvds"));
    db_->BackupTo(copy);
    auto opened = db::Database::Open(copy, kKey);
    auto rs = opened->Query(QStringLiteral("SELECT Name FROM DsbSavedWorkspace"));
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Text(QStringLiteral("Name")), QStringLiteral("Kept"));
    EXPECT_THROW(db::Database::Open(copy, QStringLiteral("other")), db::Error);
}

}  // namespace

// Guarded: the defences that hold even for SQL the structural check of a file did not see.
TEST_F(DatabaseTest, GuardedConnectionRefusesForeignCodeAndStopsRunawayStatements) {
    // Sets up what a guarded connection must not run: a view over Digits, and a trigger that logs
    // each DsbSystem insert into Log. Digits' ten rows also feed the join that runs away below.
    db_->ExecuteScript(QStringLiteral(
        "CREATE TABLE Digits(d INTEGER); "
        "INSERT INTO Digits VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9); "
        "CREATE VIEW Spy AS SELECT d FROM Digits; "
        "CREATE TABLE Log(x); "
        "CREATE TRIGGER Noisy AFTER INSERT ON DsbSystem BEGIN INSERT INTO Log VALUES (1); END;"));
    // Runs sql and expects a db::Error whose message contains expected; SCOPED_TRACE names the
    // statement in any failure it reports.
    auto refused = [&](const QString& sql, const QString& expected) {
        SCOPED_TRACE(sql.toStdString());
        try {
            db_->Query(sql);
            ADD_FAILURE() << "ran";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.message().contains(expected)) << e.message().toStdString();
        }
    };
    {
        // GuardScope switches the guard on for this block and off again when it is destroyed, as
        // Guarded() shows inside and after the block.
        db::GuardScope guard(*db_);
        EXPECT_TRUE(db_->Guarded());
        // A huge randomblob, an rtreenode call and an unbounded recursive CTE are each refused
        // with "not authorized".
        refused(QStringLiteral("SELECT length(randomblob(1000000000))"), QStringLiteral("not authorized"));
        refused(QStringLiteral("SELECT rtreenode(2, x'0000ffff')"), QStringLiteral("not authorized"));
        refused(QStringLiteral("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) "
                               "SELECT count(*) FROM r"),
                QStringLiteral("not authorized"));
        // Reading through a view fails with its own message, "prohibited".
        refused(QStringLiteral("SELECT * FROM Spy"), QStringLiteral("prohibited"));
        // The insert itself is ordinary, but the trigger Noisy may not fire under the guard, so
        // the whole statement fails. Log being still empty is checked after the block.
        try {
            db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('k', 'v')"));
            ADD_FAILURE() << "the trigger ran";
        } catch (const db::Error&) {
        }
        // Nine copies of ten rows joined: a billion rows, far more work than any statement here.
        refused(QStringLiteral("SELECT count(*) FROM Digits a, Digits b, Digits c, Digits d, "
                               "Digits e, Digits f, Digits g, Digits h, Digits i"),
                QStringLiteral("was stopped"));
        // Plain statements still run.
        auto rs = db_->Query(QStringLiteral("SELECT count(*), max(length(?)) FROM Digits"), {QStringLiteral("abc")});
        // Field also takes a column index. There are 10 rows, and the bound 'abc' has length 3, so
        // bound values and built-in functions still work under the guard.
        EXPECT_EQ(rs->Field(0).toInt(), 10);
        EXPECT_EQ(rs->Field(1).toInt(), 3);
    }
    EXPECT_FALSE(db_->Guarded());
    // Nothing the guard refused left a trace: Log is empty, the view reads all ten rows, and
    // without the guard the trigger fires, giving Log one row.
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT count(*) FROM Log"))->Field(0).toInt(), 0);
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT count(*) FROM Spy"))->Field(0).toInt(), 10);
    db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('k', 'v')"));
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT count(*) FROM Log"))->Field(0).toInt(), 1);

    // The schema ours trusts keeps its triggers; another one's never reach through.
    db::GuardScope trusted(*db_, QStringLiteral("main"));
    // With main named as trusted, main's own trigger fires even under the guard, bringing Log to
    // 2.
    db_->Execute(QStringLiteral("INSERT INTO DsbSystem VALUES ('k2', 'v2')"));
    EXPECT_EQ(db_->Query(QStringLiteral("SELECT count(*) FROM Log"))->Field(0).toInt(), 2);
}
