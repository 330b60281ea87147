/*
 * Starts the program and holds its program-wide state: the open repository in gDB and the four
 * options kept in the INI file's "Options" section. Main reads log, help and options settings,
 * starts opening the repository file beside the program, builds the main window while that runs,
 * then lets InitStandard finish the opening. Only once the repository is open is the window shown
 * and are leftovers of killed runs removed. The system-settings helpers work on the DsbSystem
 * key/value table through gDB, so they need a successful InitStandard first; HasDrillback takes
 * its database as an argument instead.
 */
#include "services/modMain.h"

#include "platform/files/WholeFile.h"
#include "services/App.h"
#include "services/ProgramIcon.h"
#include "services/UserExcel.h"
#include "services/UserPrompts.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsHelp.h"
#include "services/modUtilsINI.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsRepository.h"
#include "services/modUtilsSQL.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>

std::unique_ptr<db::Database> gDB;
// Same default that ReadOptionsSettings uses when the INI file lacks the key.
int32_t gDashboardColor = 16777215;
bool gPanelTimeStamp = true;
int16_t gRefreshFrequency = 10;
QString gCaptionAlignment = QStringLiteral("Center");

namespace {

const QString kModule = QStringLiteral("Main");
const QString kOptions = QStringLiteral("Options");
constexpr int32_t kDefaultRefreshFrequency = 10;
constexpr int32_t kMaxRefreshFrequency = 32000;

// Answers the folder with a trailing '/', making it one level deep when it is missing. Answers ""
// when it can't be made; FolderCreate has then logged why.
QString FolderBesideProgram(const QString& name) {
    const QString folder = App::WithSeparator(App::Path()) + name + QLatin1Char('/');
    if (!FolderExists(folder) && !FolderCreate(folder))
        return QString();
    return folder;
}

// Removes what a run killed half-way left of the program's temporary files and work folders in
// the folders the program writes to: its own, and the destination folders of the sources. Each
// removal is logged.
void RemoveLeftoversOfEarlierRuns() {
    const QString program = App::WithSeparator(App::Path());
    QStringList folders = {program, program + QStringLiteral("Panels"),
                           program + QStringLiteral("Templates"), QDir::tempPath()};
    const QString recalculated = program + QStringLiteral("Recalculated");
    folders << recalculated;
    // Each first-level subfolder of Recalculated is cleaned too, but not folders below those.
    for (const QString& id : QDir(recalculated).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << recalculated + QLatin1Char('/') + id;
    std::unique_ptr<db::Recordset> rs;
    // A repository that can't list its sources (reported) leaves their folders for next time.
    if (SQL_OpenRecordset(gDB.get(), rs,
                          QStringLiteral("SELECT DISTINCT DestFolder FROM DsbPanelSource WHERE "
                                         "DestFolder IS NOT NULL AND DestFolder <> ''"),
                          {}, false, kModule, QStringLiteral("Main"))) {
        // Destination folders come straight from the sources' rows, so the same folder may appear
        // in several forms (relative, with "..", equal to the program folder).
        for (; !rs->EOF_(); rs->MoveNext())
            folders << rs->Text(QStringLiteral("DestFolder"));
    }
    QStringList seen;
    for (const QString& folder : folders) {
        // Comparing cleaned absolute paths makes "/a/b/" and "/a/x/../b" one key, so each folder
        // is scanned once.
        const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (seen.contains(key))
            continue;
        seen << key;
        for (const QString& removed : files::RemoveLeftovers(key))
            LogEvent(kModule, QStringLiteral("Main"),
                     QStringLiteral("Removed ") + removed +
                         QStringLiteral(", which a run that was stopped before it had finished "
                                        "writing left behind."));
    }
}

}  // namespace

bool ReadOptionsSettings(const QString& iniPath, bool /*flag*/) {
    gDashboardColor = INI_ReadInt(iniPath, kOptions, QStringLiteral("Dashboard Color"), 16777215);
    // A missing key reads as -1, which is true; SaveOptionsSettings writes -1 or 0 back in the
    // same form.
    gPanelTimeStamp = INI_ReadInt(iniPath, kOptions, QStringLiteral("Panel Time Stamp"), -1) != 0;
    const int32_t frequency = INI_ReadInt(iniPath, kOptions, QStringLiteral("Refresh Frequency"),
                                          kDefaultRefreshFrequency);
    // A value that no options dialog could have stored is taken as the default; 0 stays 0.
    gRefreshFrequency = static_cast<int16_t>(
        frequency < 0 || frequency > kMaxRefreshFrequency ? kDefaultRefreshFrequency : frequency);
    gCaptionAlignment = INI_ReadString(iniPath, kOptions, QStringLiteral("Caption Alignment"),
                                       QStringLiteral("Center"));
    return true;
}

bool GetOptionsSettings() { return ReadOptionsSettings(GetINIFile(), true); }

QString SaveOptionsSettings() {
    const QString ini = GetINIFile();
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("Dashboard Color"), QString::number(gDashboardColor)},
        {QStringLiteral("Panel Time Stamp"),
         gPanelTimeStamp ? QStringLiteral("-1") : QStringLiteral("0")},
        {QStringLiteral("Refresh Frequency"), QString::number(gRefreshFrequency)},
        {QStringLiteral("Caption Alignment"), gCaptionAlignment},
    };
    // Writing stops at the first key that fails, and keys written before it stay changed. The
    // result is therefore a partial save, and the returned text names only that first failure.
    for (const auto& [key, value] : values) {
        if (const int error = INI_WriteString(ini, kOptions, key, value)) {
            const QString why = WriteFailureText(error, ini);
            LogEvent(kModule, QStringLiteral("SaveOptionsSettings"),
                     QStringLiteral("[") + ini + QStringLiteral("] not written: ") + why);
            return why;
        }
    }
    return QString();
}

QString GetRepositoryFile() {
    // The repository is the program's own name with ".pvdu", in the program's folder.
    return App::WithSeparator(App::Path()) + App::EXEName() + QStringLiteral(".pvdu");
}

QString GetPanelsFolder() { return FolderBesideProgram(QStringLiteral("Panels")); }

QString GetTemplatesFolder() { return FolderBesideProgram(QStringLiteral("Templates")); }

bool InitStandard(DatabaseOpening opening) {
    const QString path = GetRepositoryFile();
    // The existence check comes first, so a missing file gets its own log text rather than "not a
    // valid project file".
    if (!FileExists(path)) {
        LogEvent(kModule, QStringLiteral("InitStandard"),
                 QStringLiteral("Project file [") + path + QStringLiteral("] not found.  Unable to continue loading ") +
                     App::Title() + QLatin1Char('.'),
                 true);
        return false;
    }
    if (!InitRepository(gDB, path, std::move(opening))) {
        LogEvent(kModule, QStringLiteral("InitStandard"),
                 QStringLiteral("Selected file is not a valid ") + App::Title() + QStringLiteral(" project file."),
                 true);
        // Dropping the half-opened repository leaves gDB null, which Main_Exit relies on to skip
        // closing.
        gDB.reset();
        return false;
    }
    return true;
}

bool Main(const MainWindowSteps& mainWindow) {
    InstallProgramIcon();
    InitLog(GetLogFile(), false, false);
    SetHelpFile();
    // Options never stop the start: a value missing or out of range takes its default.
    (void)GetOptionsSettings();
    DatabaseOpening opening;
    // Opening starts only when the file is there. Otherwise `opening` stays unstarted, and
    // InitStandard reports the missing file.
    if (FileExists(GetRepositoryFile()))
        opening = DatabaseOpening(GetRepositoryFile(), kConnectString);
    // The window is built only alongside a started opening, so a start that fails for a missing
    // file never builds a window it must then discard.
    const bool built = opening.Started() && mainWindow.build;
    if (built)
        mainWindow.build();
    const bool opened = InitStandard(std::move(opening));
    // Only a window that was actually built is discarded.
    if (!opened && built && mainWindow.discard)
        mainWindow.discard();
    if (!opened) {
        MsgBox(QStringLiteral("Error occurred during initialization of ") + App::Title() +
                   QStringLiteral(".\r\nIf this occurred right after install, try re-running the application \r\n"
                                  "by clicking on the icon in the desktop or via the Start menu."),
               vbOKOnly | vbInformation, App::Title());
        return false;
    }
    // Cells copied before the first paste count: they name the workbook of a chart copied next.
    WatchUserSpreadsheet();
    // Showing waits until the repository is open, so the window never appears over a start that is
    // refused.
    if (mainWindow.show)
        mainWindow.show();
    // After the window is up: folders on a slow share must not keep it waiting.
    RemoveLeftoversOfEarlierRuns();
    return true;
}

void Main_Exit() {
    // gDB is null after a refused start, and there is nothing to close then.
    if (gDB)
        SQL_CloseDatabase(gDB, true, kModule, QStringLiteral("Main_Exit"));
}

bool HasDrillback(int32_t sourceID, const QString& sheetName, db::Database* DB) {
    std::unique_ptr<db::Recordset> rs;
    // Only the presence of a row matters here. A failed query also answers false, the same answer
    // as no drill-back.
    if (!SQL_OpenRecordset(DB, rs,
                           QStringLiteral("SELECT * FROM DsbDrillback WHERE PanelSourceID = ? AND Sheet = ?"),
                           {sourceID, sheetName}, true, kModule, QStringLiteral("HasDrillback")))
        return false;
    const bool found = !rs->EOF_();
    rs->Close();
    return found;
}

bool DeleteSystemSettings(const QString& key) {
    return SQL_Execute(gDB.get(), QStringLiteral("DELETE FROM DsbSystem WHERE PropertyKey = ?"), {key},
                       true, kModule, QStringLiteral("DeleteSystemSettings"));
}

QString GetSystemSettings(const QString& key) {
    std::unique_ptr<db::Recordset> rs;
    if (!SQL_OpenRecordset(gDB.get(), rs,
                           QStringLiteral("SELECT PropertyValue FROM DsbSystem WHERE PropertyKey = ?"),
                           {key}, true, kModule, QStringLiteral("GetSystemSettings")))
        return QString();
    // A missing key and a failed query both give "". With several rows for the key, the first one
    // read is returned.
    const QString value = rs->EOF_() ? QString() : rs->Text(QStringLiteral("PropertyValue"));
    rs->Close();
    return value;
}

bool SaveSystemSettings(const QString& key, const QString& value) {
    // A plain INSERT: a row already stored under this key is not replaced by this call.
    return SQL_Execute(gDB.get(),
                       QStringLiteral("INSERT INTO DsbSystem (PropertyKey, PropertyValue) VALUES (?,?)"),
                       {key, value}, true, kModule, QStringLiteral("SaveSystemSettings"));
}
