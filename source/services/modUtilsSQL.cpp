/*
 * Wraps each open, statement, transaction and close on a db::Database so that an engine failure
 * (db::Error) is caught, logged under this module with the caller's module and procedure in front
 * of the message, and turned into a false return. Statements that write pass through
 * PrepareForWrite first, while queries never do. A failure that the database reports as a refused
 * write is logged with the engine's text but shown to the user in SQL_WriteRefusal's words, and
 * only while no QuietWriteRefusals guard lives. Synchronous opens and those started on another
 * thread through DatabaseOpening share one reporting helper.
 */
#include "services/modUtilsSQL.h"

#include "services/App.h"
#include "services/UserPrompts.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsLog.h"

namespace {

const QString kModule = QStringLiteral("UtilsSQL");
const QString kCrLf = QStringLiteral("\r\n");

// An empty module gives an empty prefix even when a procedure is named; ("frmExport",
// "ExportDashboard") gives CRLF, "Caller: frmExport.ExportDashboard", CRLF, which is placed before
// the message.
QString CallerPart(const QString& callerModule, const QString& callerProc) {
    if (callerModule.isEmpty())
        return QString();
    QString part = kCrLf + QStringLiteral("Caller: ") + callerModule;
    if (!callerProc.isEmpty())
        part += QLatin1Char('.') + callerProc;
    return part + kCrLf;
}

// Number of QuietWriteRefusals objects alive: each constructor adds one and each destructor takes
// one away, so nested guards keep message boxes quiet until the outermost one ends.
int quietRefusals = 0;

// A refused write is logged in full and shown in the user's words (unless quiet); anything else
// as the routines always report.
void Report(db::Database* DB, const QString& procedure, int number, const QString& description,
            bool showMsg) {
    // The null-database paths have nothing to ask about a refusal, so they fall through to the
    // ordinary log-and-show report.
    const QString refusal = DB ? SQL_WriteRefusal(*DB) : QString();
    if (refusal.isEmpty()) {
        LogError(kModule, procedure, number, description, showMsg);
        return;
    }
    // The log always gets the engine's full text and statement; the user sees only the plainer
    // refusal text, and only when showMsg is set and no quiet guard is alive.
    LogError(kModule, procedure, number, description, false);
    if (showMsg && quietRefusals == 0)
        MsgBox(refusal, vbExclamation, App::Title());
}

// The description reads caller part, engine message, CRLF, then "SQL: " and the statement.
void ReportStatementError(db::Database* DB, const QString& procedure, int number,
                          const QString& message, const QString& statement, bool showMsg,
                          const QString& callerModule, const QString& callerProc) {
    Report(DB, procedure, number,
           CallerPart(callerModule, callerProc) + message + kCrLf + QStringLiteral("SQL: ") +
               statement,
           showMsg);
}

// Takes the open step as a callable so both SQL_OpenDatabase overloads report alike. If open
// throws, the assignment never happens and DB keeps what it held. Only db::Error is caught; any
// other exception propagates.
bool OpenReported(std::unique_ptr<db::Database>& DB, const std::function<std::unique_ptr<db::Database>()>& open,
                  const QString& path, bool showMsg, const QString& callerModule, const QString& callerProc) {
    try {
        DB = open();
        return true;
    } catch (const db::Error& e) {
        LogError(kModule, QStringLiteral("SQL_OpenDatabase"), e.code(),
                 CallerPart(callerModule, callerProc) + QLatin1Char('[') + path + QStringLiteral("] ") + e.message(),
                 showMsg);
        return false;
    }
}

}  // namespace

// A zero code means the last failure was not a refused write, and the empty result is what Report
// tests for.
QString SQL_WriteRefusal(const db::Database& DB) {
    const int error = DB.WriteRefusal();
    if (!error)
        return QString();
    return App::Title() + QStringLiteral(" could not save to ") + DB.Name() +
           QStringLiteral(".\r\n") + WriteFailureText(error, DB.Name());
}

QuietWriteRefusals::QuietWriteRefusals() { ++quietRefusals; }
QuietWriteRefusals::~QuietWriteRefusals() { --quietRefusals; }

// Splits on ';', trims each part and returns what follows the first part beginning "pwd=" in any
// case, e.g. "A; PWD=x ;B" gives "x"; with no such part the result is empty.
QString DatabaseKey(const QString& connect) {
    for (const QString& part : connect.split(QLatin1Char(';'))) {
        const QString trimmed = part.trimmed();
        if (trimmed.startsWith(QLatin1String("pwd="), Qt::CaseInsensitive))
            return trimmed.mid(4);
    }
    return QString();
}

// The key is extracted on the calling thread and both strings are captured by value, so the worker
// thread never refers to the caller's objects; an exception thrown by Open is stored in the
// future.
DatabaseOpening::DatabaseOpening(const QString& path, const QString& connect)
    : opened_(std::async(std::launch::async,
                         [path, key = DatabaseKey(connect)] { return db::Database::Open(path, key); })) {}

// get() blocks until the open finishes and rethrows a stored db::Error; afterwards the future is
// no longer valid, so Started() returns false.
std::unique_ptr<db::Database> DatabaseOpening::Take() { return opened_.get(); }

bool SQL_OpenDatabase(std::unique_ptr<db::Database>& DB, const QString& path,
                      const QString& connect, bool showMsg, const QString& callerModule,
                      const QString& callerProc) {
    return OpenReported(DB, [&] { return db::Database::Open(path, DatabaseKey(connect)); }, path, showMsg,
                        callerModule, callerProc);
}

bool SQL_OpenDatabase(std::unique_ptr<db::Database>& DB, DatabaseOpening opening, const QString& path,
                      bool showMsg, const QString& callerModule, const QString& callerProc) {
    // Take runs inside OpenReported, so an error from the background open is caught and reported
    // exactly like one from a synchronous open.
    return OpenReported(DB, [&] { return opening.Take(); }, path, showMsg, callerModule, callerProc);
}

bool SQL_Execute(db::Database* DB, const QString& statement, const QVariantList& params,
                 bool showMsg, const QString& callerModule, const QString& callerProc) {
    if (!DB) {
        ReportStatementError(nullptr, QStringLiteral("SQL_Execute"), ErrNum::kObjectNotSet,
                             QStringLiteral("No database is open."), statement, showMsg,
                             callerModule, callerProc);
        return false;
    }
    try {
        // Any upgrade pending on the file runs here, before the statement, and a failure there is
        // reported as this call's failure.
        DB->PrepareForWrite();
        DB->Execute(statement, params);
        return true;
    } catch (const db::Error& e) {
        // The engine's own statement is preferred when it names one, for instance a failing
        // upgrade statement, and the caller's statement is used otherwise.
        ReportStatementError(DB, QStringLiteral("SQL_Execute"), e.code(), e.message(),
                             e.statement().isEmpty() ? statement : e.statement(), showMsg,
                             callerModule, callerProc);
        return false;
    }
}

bool SQL_OpenRecordset(db::Database* DB, std::unique_ptr<db::Recordset>& rs,
                       const QString& statement, const QVariantList& params, bool showMsg,
                       const QString& callerModule, const QString& callerProc) {
    if (!DB) {
        ReportStatementError(nullptr, QStringLiteral("SQL_OpenRecordset"), ErrNum::kObjectNotSet,
                             QStringLiteral("No database is open."), statement, showMsg,
                             callerModule, callerProc);
        return false;
    }
    try {
        // Reading skips PrepareForWrite, so a query never triggers the pending upgrade.
        rs = DB->Query(statement, params);
        return true;
    } catch (const db::Error& e) {
        ReportStatementError(DB, QStringLiteral("SQL_OpenRecordset"), e.code(), e.message(),
                             e.statement().isEmpty() ? statement : e.statement(), showMsg,
                             callerModule, callerProc);
        return false;
    }
}

void SQL_CloseDatabase(std::unique_ptr<db::Database>& DB, bool showMsg,
                       const QString& callerModule, const QString& callerProc) {
    if (!DB) {
        LogError(kModule, QStringLiteral("SQL_CloseDatabase"), ErrNum::kObjectNotSet,
                 CallerPart(callerModule, callerProc) + QStringLiteral("No database is open."),
                 showMsg);
        return;
    }
    // Resetting the pointer destroys the database object, and the caller's pointer is left null.
    DB.reset();
}

bool SQL_InTransaction(db::Database* DB, bool showMsg, const QString& callerModule,
                       const QString& callerProc, const std::function<bool()>& work) {
    if (!DB) {
        LogError(kModule, QStringLiteral("SQL_InTransaction"), ErrNum::kObjectNotSet,
                 CallerPart(callerModule, callerProc) + QStringLiteral("No database is open."),
                 showMsg);
        return false;
    }
    try {
        // Runs before the transaction begins, so any upgrade is not part of the work's
        // transaction.
        DB->PrepareForWrite();
        db::Transaction transaction(*DB);
        if (!work())
            return false;  // the transaction rolls back as it goes out of scope
        transaction.Commit();
        return true;
    } catch (const db::Error& e) {
        // When work fails through SQL_Execute, that call has already reported it and returned
        // false, which returns above without a second report; this reports errors of the
        // transaction itself, such as a failed commit. A throw unwinds the Transaction object
        // before this handler runs.
        Report(DB, QStringLiteral("SQL_InTransaction"), e.code(),
               CallerPart(callerModule, callerProc) + e.message(), showMsg);
        return false;
    }
}
