/*
 * Sends each error and event to up to three places: a UTF-8 line appended to a text log, a row in
 * the Kolo_ErrorLogs table of the database named by "Log DB" in the INI file, and a report shown
 * as a message box or, during unattended work, as a status-bar line. InitLog must run first,
 * because until it succeeds fileLogOn and dbLogOn stay false and both writers do nothing. State
 * lives in two function-local statics: LogState, which ResetLog clears, and the unattended
 * counter, which it leaves alone. LogError and LogEvent write the text line, then the row, then
 * the report when asked.
 */
#include "services/modUtilsLog.h"

#include "platform/database/Database.h"
#include "services/App.h"
#include "services/StatusText.h"
#include "services/UserPrompts.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsINI.h"
#include "services/modUtilsSQL.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// logFile is kept even when opening fails, but fileLogOn turns true only after the header is
// written in full.
struct LogState {
    QString logFile;
    bool fileLogOn = false;
    QString logDBPath;
    bool dbLogOn = false;
    bool quiet = false;
    bool writingRow = false;  // a report made while a log row is written goes to the text log only
};

LogState& State() {
    static LogState state;
    return state;
}

// Apart from the log's state, which tests forget between cases while work may be running.
struct Unattended {
    // depth counts the UnattendedWork objects alive, and lastReport holds the newest report
    // flattened to one line.
    int depth = 0;
    QString lastReport;
};

Unattended& UnattendedState() {
    static Unattended state;
    return state;
}

// A report that would be a message box: one, or a line on the status bar during unattended work.
void ShowReport(const QString& text) {
    if (State().quiet)
        return;
    if (IsUnattended()) {
        QString line = text;
        // "\r\n" is replaced before lone "\n", so a Windows line end gives one space rather than a
        // stray "\r" and a space: "A\r\nB" becomes "A B".
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        UnattendedState().lastReport = line;
        ShowStatus(line);
        return;
    }
    MsgBox(text, vbOKOnly | vbExclamation, App::Title());
}

// A text log bigger than this many bytes is renamed aside at init, and a new one is started.
constexpr qint64 kRollOverBytes = 1000000;
const QString kCrLf = QStringLiteral("\r\n");

QString NowText() {
    const QDateTime now = QDateTime::currentDateTime();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

// For example, ("modA", "Run") gives "modA.Run", and an empty part drops the dot.
QString SourceOf(const QString& module, const QString& procedure) {
    if (procedure.isEmpty())
        return module;
    if (module.isEmpty())
        return procedure;
    return module + QLatin1Char('.') + procedure;
}

void AppendToLog(const QString& entry) {
    auto& s = State();
    if (!s.fileLogOn)
        return;
    // The file is opened for each entry, so every line is on disk once written; if it can't be
    // opened, the entry is dropped silently.
    QFile f(s.logFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(entry.toUtf8());
}

void WriteLogError(const QString& source, int32_t number, const QString& description) {
    AppendToLog(NowText() + QStringLiteral(" Error on [") + source + QLatin1Char(']') + kCrLf +
                QStringLiteral("Error: (") + QString::number(number) + QStringLiteral(") ") +
                description + kCrLf);
}

void WriteLogEvent(const QString& module, const QString& procedure, const QString& message) {
    AppendToLog(NowText() + QStringLiteral(" Event at [") + SourceOf(module, procedure) +
                QStringLiteral("]: ") + message + kCrLf);
}

void InitFileLog(const QString& logPath, bool fresh) {
    auto& s = State();
    s.logFile = logPath;
    if (logPath.isEmpty())
        return;
    const QFileInfo info(logPath);
    // With fresh, an old log is deleted, and if it can't be, logging stays off.
    if (fresh && info.isFile()) {
        if (!QFile::remove(logPath))
            return;
    } else if (info.isFile() && info.size() > kRollOverBytes) {
        // The last four characters, the ".log" of a name like app.log, are cut and a minute stamp
        // is added: app.log becomes app_<yyMMdd_HHmm>.log.
        const QString rolled = logPath.left(logPath.size() - 4) + QLatin1Char('_') +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmm")) +
                               QStringLiteral(".log");
        if (!FileRename(logPath, rolled))
            return;
    }
    QFile f(logPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray header =
        (kCrLf + kCrLf + NowText() + QLatin1Char('\t') + App::Title() + kCrLf).toUtf8();
    // A short write leaves logging off, so a log that can't take its header takes no entries
    // either.
    if (f.write(header) != header.size())
        return;
    s.fileLogOn = true;
}

void InitDBLog() {
    auto& s = State();
    const QString ini = GetINIFile();
    s.logDBPath = INI_ReadString(ini, QStringLiteral("Settings"), QStringLiteral("Log DB"), QString());
    if (s.logDBPath.isEmpty()) {
        WriteLogEvent(QStringLiteral("modUtilsLog"), QStringLiteral("InitDBLog"),
                      QStringLiteral("No 'Log DB' value specified in [Settings] section of ") + ini);
        return;
    }
    if (!QFileInfo(s.logDBPath).isFile()) {
        WriteLogEvent(QStringLiteral("modUtilsLog"), QStringLiteral("InitDBLog"),
                      QStringLiteral("Invalid error log database name ") + s.logDBPath);
        return;
    }
    std::unique_ptr<db::Database> logDb;
    if (!SQL_OpenDatabase(logDb, s.logDBPath, kConnectString, false, QStringLiteral("modUtilsLog"),
                          QStringLiteral("InitDBLog"))) {
        WriteLogEvent(QStringLiteral("modUtilsLog"), QStringLiteral("InitDBLog"),
                      QStringLiteral("Error opening database ") + s.logDBPath);
        return;
    }
    std::unique_ptr<db::Recordset> rs;
    // The count only proves that the table exists and can be read; its value is never used.
    if (SQL_OpenRecordset(logDb.get(), rs, QStringLiteral("SELECT COUNT(*) FROM Kolo_ErrorLogs"), {},
                          false, QStringLiteral("modUtilsLog"), QStringLiteral("InitDBLog"))) {
        s.dbLogOn = true;
        rs->Close();
    }
    SQL_CloseDatabase(logDb, false, QStringLiteral("modUtilsLog"), QStringLiteral("InitDBLog"));
}

// Writes one row. The log database is reached directly rather than through the repository
// routines: their failures would be reported here again, without end.
void LogDBLog(const QString& module, const QString& procedure, const QString& logType,
              int32_t number, const QString& description) {
    auto& s = State();
    if (!s.dbLogOn || s.writingRow)
        return;
    s.writingRow = true;
    try {
        // The database is opened for each row and closed when logDb goes out of scope.
        auto logDb = db::Database::Open(s.logDBPath, DatabaseKey(kConnectString));
        logDb->Execute(QStringLiteral("INSERT INTO Kolo_ErrorLogs (ApplicationName, ModuleName, "
                                      "ProcedureName, LogType, LogTime, LogNumber, LogDescription) "
                                      "VALUES (?,?,?,?,?,?,? )"),
                       {App::Title(), module, procedure, logType, QDateTime::currentDateTime(),
                        number, description});
    } catch (const db::Error& e) {
        // A failed insert goes to the text log only, naming the database path, so it can't loop
        // back into LogDBLog.
        WriteLogError(QStringLiteral("modUtilsLog.LogDBLog"), e.code(),
                      QStringLiteral("[") + s.logDBPath + QStringLiteral("] ") + e.message());
    }
    s.writingRow = false;
}

}  // namespace

QString GetLogFile() {
    return App::WithSeparator(App::Path()) + App::EXEName() + QStringLiteral(".log");
}

void InitLog(const QString& logPath, bool fresh, bool quiet) {
    State().quiet = quiet;
    // The text log is set up before the database, so InitDBLog's failure events can reach it.
    InitFileLog(logPath, fresh);
    InitDBLog();
}

void LogError(const QString& module, const QString& procedure, int32_t number,
              const QString& description, bool showMsg) {
    const QString source = SourceOf(module, procedure);
    WriteLogError(source, number, description);
    LogDBLog(module, procedure, QStringLiteral("Error"), number, description);
    if (!showMsg)
        return;
    if (IsUnattended())
        ShowReport(description);
    else
        ShowReport(QStringLiteral("Error Source:  ") + source + kCrLf + QStringLiteral("Number:  ") +
                   QString::number(number) + kCrLf + QStringLiteral("Description:  ") + description);
}

void LogEvent(const QString& module, const QString& procedure, const QString& message,
              bool showMsg) {
    WriteLogEvent(module, procedure, message);
    // Events are stored with number 0.
    LogDBLog(module, procedure, QStringLiteral("Event"), 0, message);
    if (showMsg)
        ShowReport(message);
}

UnattendedWork::UnattendedWork() {
    // Only the outermost object clears lastReport, so a nested one keeps the reports its outer
    // work has collected.
    if (UnattendedState().depth++ == 0)
        UnattendedState().lastReport.clear();
}

UnattendedWork::~UnattendedWork() {
    Unattended& state = UnattendedState();
    // Only the outermost destructor puts the last report on the status bar, and it shows nothing
    // if no report was made.
    if (--state.depth == 0 && !state.lastReport.isEmpty())
        ShowLastingStatus(state.lastReport);
}

bool IsUnattended() { return UnattendedState().depth > 0; }

void TellUnlessUnattended(const QString& module, const QString& procedure, const QString& text,
                          int style) {
    // Unattended, the text is logged with showMsg true, so ShowReport sends it to the status bar
    // unless quiet is set; attended, the message box is shown without any log entry.
    if (IsUnattended())
        LogEvent(module, procedure, text, true);
    else
        MsgBox(text, style);
}

bool LogFileOn() { return State().fileLogOn; }
bool LogDBOn() { return State().dbLogOn; }
QString LogDBPath() { return State().logDBPath; }
void SetLogQuiet(bool quiet) { State().quiet = quiet; }

// The unattended counter is left as it is, so UnattendedWork objects that are still alive stay
// balanced.
void ResetLog() { State() = LogState(); }
