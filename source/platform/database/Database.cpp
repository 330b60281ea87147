/*
 * Wraps one keyed SQLite connection so callers run SQL with bound values, read results into
 * in-memory recordsets, and nest transactions as numbered savepoints. Every failure becomes a
 * thrown Error that carries the engine's code, the operating system's error number and the
 * statement with its values written in, and it is also kept in lastFailure_ for WriteRefusal.
 * Guard installs an authorizer, a progress handler and a smaller length limit on the same handle,
 * and Unguard restores them; Query adds a cap on result size while guarded. PrepareForWrite runs
 * deferred work at most once per transaction state, using preparedAt_, which Commit and Rollback
 * keep up to date.
 */
#include "platform/database/Database.h"

#include <sqlite3.h>

#include <unistd.h>
#include <cerrno>

#include <QFile>
#include <QFileInfo>

namespace db {

namespace {

// Both written and parsed first by FromStoredDateTime, so a stored value sorts as text in time
// order.
constexpr const char* kStoredFormat = "yyyy-MM-dd hh:mm:ss";
// How long the engine retries a locked file before a statement returns SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Limits of a guarded connection. The engine calls the progress handler every kStepsPerCall
// virtual machine steps; no statement of this program over a shared file takes more than a
// few million steps, so two hundred million mean a statement that would run away.
constexpr int kStepsPerCall = 1000;
constexpr qint64 kGuardedCalls = 200000;
// Largest string or blob, in bytes (8 MiB), that a guarded connection will build or read; set with
// SQLITE_LIMIT_LENGTH.
constexpr int kGuardedValueBytes = 8 << 20;
// Total bytes (64 MiB) that Query may gather from one guarded statement, counted with a per-cell
// overhead.
constexpr qint64 kGuardedResultBytes = qint64(64) << 20;

// Plain functions of the engine that read their arguments and nothing else, allocate no more
// than their result, and have no known fault in the engine this program runs on.
bool AllowedFunction(const char* name) {
    // Matched without regard to ASCII case, as the engine itself matches function names.
    static const char* const kAllowed[] = {
        "abs",    "avg",     "coalesce", "count",  "date",     "datetime", "glob",   "ifnull",
        "instr",  "julianday", "length", "like",   "lower",    "ltrim",    "max",    "min",
        "nullif", "replace", "round",    "rtrim",  "strftime", "substr",   "sum",    "time",
        "total",  "trim",    "typeof",   "upper"};
    if (!name)
        return false;
    for (const char* allowed : kAllowed)
        if (sqlite3_stricmp(name, allowed) == 0)
            return true;
    return false;
}

// A null handle means the engine could not even allocate a connection, so there is no message to
// ask it for.
QString EngineMessage(sqlite3* handle) {
    return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
}

// Writes one value as SQL literal text, used only for display. Numbers go in bare, date-times in
// the stored format, and anything else is quoted with inner single quotes doubled, so it's becomes
// 'it''s'.
QString Literal(const QVariant& v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return v.toString();
    case QMetaType::QDateTime: return QLatin1Char('\'') + ToStoredDateTime(v.toDateTime()) + QLatin1Char('\'');
    default: {
        QString text = v.toString();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    }
    }
}

// The statement with its values written in, for a statement the engine could not prepare
// (and so could not expand itself).
QString SubstituteValues(const QString& sql, const QVariantList& params) {
    // Walks the text once, keeping track of whether it is inside single- or double-quoted text so
    // that a ? there is copied unchanged. For example "SELECT '?', ?" with the list {5} becomes
    // "SELECT '?', 5". Marks beyond the end of the list stay as ?.
    QString out;
    int next = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?') && next < params.size()) {
            out += Literal(params[next++]);
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

int WriteRefusalOf(int code, int systemError, const QString& path) {
    // The low byte of an extended code is its primary code, so SQLITE_IOERR_WRITE is treated as
    // SQLITE_IOERR.
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL)
        return ENOSPC;
    if (primary == SQLITE_READONLY) {
        // Opened read-only because the file refused writing: the file or its disk says why.
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0 &&
            (errno == EROFS || errno == EACCES || errno == EPERM))
            return errno;
        // The file itself accepts writes, so the refusal is taken to be a permission matter, such
        // as a journal that could not be created.
        return EACCES;
    }
    // Only these system errors count; any other I/O failure returns 0.
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) &&
        (systemError == ENOSPC || systemError == EDQUOT || systemError == EROFS ||
         systemError == EACCES || systemError == EPERM))
        return systemError;
    return 0;
}

QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    // For example a"b becomes "a""b", so the name cannot end the identifier early.
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// what() carries the same message as UTF-8 standard text, for handlers that only know
// std::exception.
Error::Error(int code, const QString& message, const QString& statement, int systemError)
    : std::runtime_error(message.toStdString()),
      code_(code),
      systemError_(systemError),
      message_(message),
      statement_(statement) {}

QString ToStoredDateTime(const QDateTime& value) {
    return value.isValid() ? value.toString(QLatin1String(kStoredFormat)) : QString();
}

QDateTime FromStoredDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    // Tries the stored format first, then full ISO text (with a T between day and time), then a
    // bare ISO day read as midnight. Text that matches none of them returns an invalid QDateTime.
    QDateTime parsed = QDateTime::fromString(trimmed, QLatin1String(kStoredFormat));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!parsed.isValid()) {
        const QDate day = QDate::fromString(trimmed, Qt::ISODate);
        if (day.isValid())
            parsed = QDateTime(day, QTime(0, 0));
    }
    return parsed;
}

Database::Database(sqlite3* handle, QString path, QString key)
    : handle_(handle), path_(std::move(path)), key_(std::move(key)) {}

Database::~Database() {
    if (handle_)
        sqlite3_close_v2(handle_);
}

std::unique_ptr<Database> Database::OpenFile(const QString& path, const QString& key, int flags) {
    sqlite3* handle = nullptr;
    const QByteArray file = QFile::encodeName(path);
    // The engine can hand back a handle even when opening fails, so each failure path reads its
    // message and then closes that handle.
    int rc = sqlite3_open_v2(file.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = EngineMessage(handle);
        sqlite3_close_v2(handle);
        throw Error(rc, message);
    }
    const QByteArray keyBytes = key.toUtf8();
    // The key is applied before anything reads the file; a key that does not fit is not reported
    // here.
    rc = sqlite3_key(handle, keyBytes.constData(), keyBytes.size());
    if (rc != SQLITE_OK) {
        const QString message = EngineMessage(handle);
        sqlite3_close_v2(handle);
        throw Error(rc, message);
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // A wrong key or a file that is no database only shows on the first read.
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = EngineMessage(handle);
        sqlite3_close_v2(handle);
        throw Error(rc, message);
    }
    // The stored name is absolute, so Name() and the path given to WriteRefusalOf do not depend on
    // the working directory.
    return std::unique_ptr<Database>(new Database(handle, QFileInfo(path).absoluteFilePath(), key));
}

std::unique_ptr<Database> Database::Open(const QString& path, const QString& key) {
    // Checked before opening so that a missing path, or one that is not a regular file such as a
    // folder, throws SQLITE_CANTOPEN with its own message.
    if (path.isEmpty())
        throw Error(SQLITE_CANTOPEN, QStringLiteral("no database file was named"));
    if (!QFileInfo(path).isFile())
        throw Error(SQLITE_CANTOPEN, QStringLiteral("the file does not exist"));
    return OpenFile(path, key, SQLITE_OPEN_READWRITE);
}

std::unique_ptr<Database> Database::Create(const QString& path, const QString& key) {
    // With SQLITE_OPEN_CREATE an existing file is opened rather than replaced, and it must accept
    // the key.
    return OpenFile(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Database::FailStep(sqlite3_stmt* stmt, const QString& sql, const QVariantList& params) const {
    // Read before Expanded, whose own prepare resets the engine's last error.
    const int code = sqlite3_extended_errcode(handle_);
    const int systemError = sqlite3_system_errno(handle_);
    // A budget stop makes the step return SQLITE_INTERRUPT, so stopped_ decides which message
    // fits.
    const QString message =
        stopped_ ? QStringLiteral("the statement ran far longer than any of this program's and "
                                  "was stopped")
                 : EngineMessage(handle_);
    const QString shown = Expanded(sql, params);
    // The statement is finalized only after Expanded, which prepares a second statement on the
    // same handle.
    sqlite3_finalize(stmt);
    // Stored so that WriteRefusal still sees this failure after the caller's rollback runs other
    // statements.
    lastFailure_ = {code, systemError};
    throw Error(code, message, shown, systemError);
}

void Database::Fail(const QString& sql) const {
    // Used for failures in preparing, binding or backing up; the code is read from the handle at
    // once, before another call can change it.
    const int code = sqlite3_extended_errcode(handle_);
    const int systemError = sqlite3_system_errno(handle_);
    lastFailure_ = {code, systemError};
    throw Error(code, EngineMessage(handle_), sql, systemError);
}

// Returns a prepared statement with every value bound, and the caller owns it and must finalize
// it. Any failure finalizes the statement and throws instead. When guarded, the authorizer runs
// during this prepare, so a denied function or view reads as a prepare failure.
sqlite3_stmt* Database::Prepare(const QString& sql, const QVariantList& params) const {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(handle_, text.constData(), static_cast<int>(text.size()), &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        // The engine produced no statement to expand, so the values are written into the text
        // here.
        Fail(SubstituteValues(sql, params));
    }
    const int expected = sqlite3_bind_parameter_count(stmt);
    // A count mismatch is refused outright rather than leaving marks unbound, which would read as
    // NULL.
    if (expected != params.size()) {
        sqlite3_finalize(stmt);
        lastFailure_ = {SQLITE_RANGE, 0};
        throw Error(SQLITE_RANGE,
                    QStringLiteral("the statement takes %1 values but %2 were given")
                        .arg(expected)
                        .arg(params.size()),
                    sql);
    }
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // The engine numbers parameters from 1.
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, at);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, at, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, at, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, at, v.toDouble());
                break;
            case QMetaType::QDateTime: {
                // SQLITE_TRANSIENT makes the engine copy the bytes, which is needed because the
                // local QByteArray is freed at the end of this case.
                const QByteArray s = ToStoredDateTime(v.toDateTime()).toUtf8();
                rc = sqlite3_bind_text(stmt, at, s.constData(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDate: {
                // A bare date is stored as that day at midnight, in the same text format as
                // date-times.
                const QByteArray s =
                    ToStoredDateTime(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
                rc = sqlite3_bind_text(stmt, at, s.constData(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, at, b.constData(), static_cast<int>(b.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            default: {
                // Anything else, strings included, is bound as its toString text.
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, at, s.constData(), static_cast<int>(s.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            Fail(sql);
        }
    }
    return stmt;
}

QString Database::Expanded(const QString& sql, const QVariantList& params) const {
    // With no values there is nothing to write in, and nothing is prepared.
    if (params.isEmpty())
        return sql;
    sqlite3_stmt* stmt = nullptr;
    try {
        // A second statement is prepared only to let the engine write the values in; if that
        // fails, the local substitution is used instead.
        stmt = Prepare(sql, params);
    } catch (const Error&) {
        return SubstituteValues(sql, params);
    }
    char* expanded = sqlite3_expanded_sql(stmt);
    // sqlite3_expanded_sql can return null when memory runs out; the bare statement is shown then.
    QString result = expanded ? QString::fromUtf8(expanded) : sql;
    sqlite3_free(expanded);
    sqlite3_finalize(stmt);
    return result;
}

void Database::StartBudget() const {
    // Called right before stepping, so prepare work and earlier statements do not count against
    // the budget.
    steps_ = 0;
    stopped_ = false;
}

int Database::Progress(void* self) {
    auto* db = static_cast<Database*>(self);
    // The engine calls this every kStepsPerCall steps; returning 1 interrupts the running
    // statement.
    if (++db->steps_ <= kGuardedCalls)
        return 0;
    db->stopped_ = true;
    return 1;
}

// Runs during prepare for each action. Function calls are checked by name, recursive CTEs are
// refused, and reads through a view or trigger are limited to the trusted schema.
int Database::Authorize(void* self, int action, const char* a, const char* b, const char* schema,
                        const char* context) {
    Q_UNUSED(a);
    const auto* db = static_cast<const Database*>(self);
    switch (action) {
    case SQLITE_FUNCTION:
        // A function called from a view or a trigger is never one of ours.
        return context == nullptr && AllowedFunction(b) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_RECURSIVE:
        return SQLITE_DENY;
    default:
        break;
    }
    // Tables of a schema not known to be ours are never reached through its views or triggers.
    if (context && schema && db->trusted_ != schema)
        return SQLITE_DENY;
    return SQLITE_OK;
}

void Database::Guard(const QString& trusted) {
    trusted_ = trusted.toUtf8();
    // The engine's own limit is saved only by the first Guard, so calling Guard again only changes
    // trusted_ and still lets Unguard restore the original value.
    if (!guarded_)
        lengthLimit_ = sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, kGuardedValueBytes);
    guarded_ = true;
    // The connection pointer is passed as context, so the object must not move or die while it is
    // guarded; Unguard removes both handlers.
    sqlite3_set_authorizer(handle_, &Database::Authorize, this);
    sqlite3_progress_handler(handle_, kStepsPerCall, &Database::Progress, this);
}

void Database::Unguard() {
    if (!guarded_)
        return;
    // Passing null removes the authorizer and the progress handler.
    sqlite3_set_authorizer(handle_, nullptr, nullptr);
    sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, lengthLimit_);
    guarded_ = false;
    trusted_.clear();
}

void Database::Execute(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* stmt = Prepare(sql, params);
    StartBudget();
    int rc;
    // Any rows are stepped through and thrown away; only the final code matters.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        FailStep(stmt, sql, params);
    sqlite3_finalize(stmt);
}

void Database::ExecuteScript(const QString& sql) {
    char* message = nullptr;
    const QByteArray text = sql.toUtf8();
    // One budget covers the whole script, because the handler counts steps across every statement
    // that sqlite3_exec runs.
    StartBudget();
    if (sqlite3_exec(handle_, text.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString shown = stopped_ ? QStringLiteral("the script ran far longer than any of "
                                                        "this program's and was stopped")
                              : message ? QString::fromUtf8(message)
                                        : EngineMessage(handle_);
        // The message comes from the engine's allocator, so it is freed with sqlite3_free, even
        // when it is null.
        sqlite3_free(message);
        lastFailure_ = {sqlite3_extended_errcode(handle_), sqlite3_system_errno(handle_)};
        throw Error(lastFailure_.code, shown, sql, lastFailure_.systemError);
    }
}

std::unique_ptr<Recordset> Database::Query(const QString& sql, const QVariantList& params) {
    sqlite3_stmt* stmt = Prepare(sql, params);
    QStringList columns;
    // Column names are read once before stepping, so even an empty result keeps its columns.
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    std::vector<QVariantList> rows;
    StartBudget();
    qint64 resultBytes = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (guarded_) {
            for (int i = 0; i < count; ++i)
                resultBytes += sqlite3_column_bytes(stmt, i) + qint64(sizeof(QVariant));
            if (resultBytes > kGuardedResultBytes) {
                sqlite3_finalize(stmt);
                lastFailure_ = {SQLITE_TOOBIG, 0};
                throw Error(SQLITE_TOOBIG,
                            QStringLiteral("the statement returns more than %1 MB")
                                .arg(kGuardedResultBytes >> 20),
                            Expanded(sql, params));
            }
        }
        QVariantList row;
        row.reserve(count);
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                row << QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                row << QVariant(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_TEXT:
                // Text is read before its length, so the length is the byte count of the UTF-8
                // form, embedded zero bytes included.
                row << QVariant(QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                    sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                row << QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                           sqlite3_column_bytes(stmt, i)));
                break;
            default:
                // SQL NULL becomes a null QVariant, which Recordset reads as Null.
                row << QVariant();
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        FailStep(stmt, sql, params);
    sqlite3_finalize(stmt);
    // Every row is already in memory, and the statement is finalized before the Recordset is
    // returned.
    return std::make_unique<Recordset>(std::move(columns), std::move(rows));
}

qint64 Database::LastInsertId() const { return sqlite3_last_insert_rowid(handle_); }

int Database::Changes() const { return sqlite3_changes(handle_); }

void Database::Attach(const QString& path, const QString& alias, const QString& key) {
    if (!QFileInfo(path).isFile()) {
        lastFailure_ = {SQLITE_CANTOPEN, 0};
        throw Error(SQLITE_CANTOPEN, QStringLiteral("the file does not exist"), path);
    }
    // Path and key are bound as values, but an identifier cannot be bound, so the alias is quoted
    // into the text.
    Execute(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(QuoteIdentifier(alias)),
            {path, key});
    // A wrong key or a file that is no database only shows on the first read.
    try {
        Query(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(QuoteIdentifier(alias)));
    } catch (const Error&) {
        try {
            // The probe's error is the one that matters, so a failure of this Detach is dropped
            // and the original is rethrown.
            Detach(alias);
        } catch (const Error&) {
        }
        throw;
    }
}

void Database::Detach(const QString& alias) {
    Execute(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdentifier(alias)));
}

QStringList Database::TableNames(const QString& schema) {
    QStringList names;
    // In LIKE the underscore matches any one character, so any name that starts with "sqlite" and
    // has one more character is left out.
    auto rs = Query(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' "
                                   "AND name NOT LIKE 'sqlite_%' ORDER BY name")
                        .arg(QuoteIdentifier(schema)));
    for (; !rs->EOF_(); rs->MoveNext())
        names << rs->Text(QStringLiteral("name"));
    return names;
}

bool Database::HasTable(const QString& table, const QString& schema) {
    // Only real tables match, not views, and the name is matched without regard to case.
    auto rs = Query(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'table' AND "
                                   "name = ? COLLATE NOCASE")
                        .arg(QuoteIdentifier(schema)),
                    {table});
    return rs->RecordCount() > 0;
}

void Database::DropTable(const QString& table) {
    Execute(QStringLiteral("DROP TABLE %1").arg(QuoteIdentifier(table)));
}

void Database::Begin() {
    // Savepoint names follow the depth: from depth 0 this makes sb_0 and depth becomes 1. An
    // outermost savepoint also starts the file's transaction.
    Execute(QStringLiteral("SAVEPOINT sb_%1").arg(depth_));
    ++depth_;
}

void Database::Commit() {
    // A Commit with no open level does nothing.
    if (depth_ == 0)
        return;
    // From depth 2 this releases sb_1. Releasing sb_0 commits to the file.
    Execute(QStringLiteral("RELEASE SAVEPOINT sb_%1").arg(depth_ - 1));
    --depth_;
    // Work done inside the released savepoint now belongs to the one around it.
    if (preparedAt_ > depth_)
        preparedAt_ = depth_;
}

void Database::Rollback() {
    if (depth_ == 0)
        return;
    // The depth drops before the statements run, so the level is gone even if one of them throws.
    --depth_;
    Execute(QStringLiteral("ROLLBACK TO SAVEPOINT sb_%1").arg(depth_));
    // ROLLBACK TO undoes the work but leaves the savepoint open, so it must also be released.
    Execute(QStringLiteral("RELEASE SAVEPOINT sb_%1").arg(depth_));
    // Work prepared deeper than the level that was rolled back has been undone. For example, if it
    // was prepared at 1 and the rollback reaches 0, it is due again.
    if (preparedAt_ > depth_)
        preparedAt_ = -1;
}

void Database::SetBeforeFirstWrite(std::function<void(Database&)> work) {
    beforeFirstWrite_ = std::move(work);
    // New work has never run, so it is due.
    preparedAt_ = -1;
}

void Database::PrepareForWrite() {
    // A call made while the work is running returns at once, which stops the work from starting
    // itself again.
    if (!beforeFirstWrite_ || preparedAt_ >= 0 || preparing_)
        return;
    preparing_ = true;
    try {
        // If the work throws, this Transaction's destructor rolls the work back and preparedAt_
        // stays -1.
        Transaction transaction(*this);
        beforeFirstWrite_(*this);
        transaction.Commit();
    } catch (...) {
        preparing_ = false;
        throw;
    }
    preparing_ = false;
    // Recorded as the depth around the work's own savepoint, which has now been released into that
    // depth.
    preparedAt_ = depth_;
}

void Database::BackupTo(const QString& path) {
    // The target is opened with this connection's key, and it is closed when target leaves scope.
    auto target = Create(path, key_);
    sqlite3_backup* backup = sqlite3_backup_init(target->handle_, "main", handle_, "main");
    // The backup API reports its errors on the destination connection, so the failure is read from
    // target.
    if (!backup)
        target->Fail();
    int rc;
    do {
        // Copies 256 pages per step. While the source is busy or locked, it waits 20 ms and tries
        // again until the step returns SQLITE_DONE or an error.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Always called, so the backup object is freed even on failure; rc still holds the result of
    // the last step.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        target->Fail();
}

int Database::UserVersion(const QString& schema) {
    auto rs = Query(QStringLiteral("PRAGMA %1.user_version").arg(QuoteIdentifier(schema)));
    return rs->EOF_() ? 0 : static_cast<int>(rs->Field(0).toLongLong());
}

void Database::SetUserVersion(int version) {
    // Writes only the main schema's version.
    Execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

Transaction::~Transaction() {
    if (!done_) {
        // A destructor must not throw, so a failed rollback is dropped here.
        try {
            db_.Rollback();
        } catch (const Error&) {
        }
    }
}

void Transaction::Commit() {
    // done_ is set only after Commit returns, so a Commit that throws is still rolled back by the
    // destructor.
    db_.Commit();
    done_ = true;
}

Recordset::Recordset(QStringList columns, std::vector<QVariantList> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

int Recordset::ColumnIndex(const QString& name) const {
    // The first column whose name matches without regard to case wins; -1 means none matched.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Recordset::Field(int index) const {
    // pos_ starts at 0, so the first row is current without a call to MoveFirst.
    if (EOF_() || pos_ < 0 || index < 0 || index >= columns_.size())
        return QVariant();
    return rows_[pos_][index];
}

QVariant Recordset::Field(const QString& name) const { return Field(ColumnIndex(name)); }

QString Recordset::Text(const QString& name) const {
    const QVariant v = Field(name);
    return v.isNull() ? QString() : v.toString();
}

qint64 Recordset::Number(const QString& name) const {
    const QVariant v = Field(name);
    if (v.isNull())
        return 0;
    // Reals are rounded, so 2.5 reads as 3.
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qRound64(v.toString().trimmed().toDouble());
}

double Recordset::Real(const QString& name) const {
    const QVariant v = Field(name);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDateTime Recordset::Date(const QString& name, const QDateTime& whenNull) const {
    const QVariant v = Field(name);
    if (v.isNull())
        return whenNull;
    // Values that cannot be parsed are treated like Null and return whenNull.
    const QDateTime parsed = FromStoredDateTime(v.toString());
    return parsed.isValid() ? parsed : whenNull;
}

}  // namespace db
