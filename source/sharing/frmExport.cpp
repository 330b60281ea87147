#include "sharing/frmExport.h"

#include "model/Globals.h"
#include "platform/files/WholeFile.h"
#include "services/App.h"
#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "ui/modUtilsControls.h"
#include "services/modUtilsFile.h"
#include "services/modUtilsHelp.h"
#include "services/modUtilsLog.h"
#include "services/modUtilsSQL.h"
#include "sharing/SharingLists.h"
#include "sharing/frmAltPaths.h"
#include "ui/DialogButtons.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStringList>

#include <memory>

namespace {
const QString kModule = QStringLiteral("frmExport");
const QString kProc = QStringLiteral("ExportDashboard");

// The same file under two spellings (a link, "..", a relative path) is still the same file.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// Keeps only the chosen dashboards in the copy, with their panels and the sources these use,
// and nothing of the repository's own settings; false (reported) when any of it fails.
bool PruneToDashboards(db::Database* target, const QVariantList& ids) {
    const QString inList = InListMarks(ids.size());
    const bool pruned = SQL_InTransaction(target, true, kModule, kProc, [&] {
        return SQL_Execute(target,
                           QStringLiteral("DELETE FROM DsbSavedWorkspace WHERE ID NOT IN ") + inList,
                           ids, true, kModule, kProc) &&
               SQL_Execute(target,
                           QStringLiteral("DELETE FROM DsbSavedPanel WHERE WorkspaceID NOT IN ") +
                               inList,
                           ids, true, kModule, kProc) &&
               SQL_Execute(target,
                           QStringLiteral("DELETE FROM DsbPanelSource WHERE ID NOT IN ( SELECT "
                                          "DISTINCT SourceID FROM DsbSavedPanel WHERE SourceID "
                                          "IS NOT NULL)"),
                           {}, true, kModule, kProc) &&
               SQL_Execute(target, QStringLiteral("DELETE FROM DsbSystem"), {}, true, kModule,
                           kProc) &&
               // An import of an earlier version left its scratch table in the repository,
               // with another file's paths in it.
               SQL_Execute(target, QStringLiteral("DROP TABLE IF EXISTS TempSources"), {}, true,
                           kModule, kProc);
    });
    // The deleted rows would otherwise stay readable in the file's free pages.
    return pruned && SQL_Execute(target, QStringLiteral("VACUUM"), {}, true, kModule, kProc);
}
}  // namespace

frmExport::frmExport(QWidget* parent) : QDialog(parent) {
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Export Dashboards"));
    QHBoxLayout* buttons = DialogButtonRow(
        this, {{"cmdOK", QStringLiteral("OK"), [this] { cmdOK_Click(); }},
               {"cmdCancel", QStringLiteral("Cancel"), [this] { Unload(); }},
               {"cmdHelp", QStringLiteral("&Help"), [this] { ShowHelp(this, kModule); }},
               {"cmdAltPath", QStringLiteral("Alt Paths..."), [this] { cmdAltPath_Click(); }}});
    lstWorkspaces_ = BuildDashboardChoice(this, QStringLiteral("Select dashboards to export:"), buttons);
}

void frmExport::Show() {
    Form_Load();
    Form_Activate();
    if (!unloaded_)
        exec();
}

void frmExport::Unload() {
    unloaded_ = true;
    done(QDialog::Rejected);
}

void frmExport::Form_Load() { lstWorkspaces_Load(); }

void frmExport::Form_Activate() {
    if (lstWorkspaces_->count() == 0) {
        MsgBox(QStringLiteral("There are no saved dashboards to export."), vbExclamation);
        Unload();
        return;
    }
    if (gWorkspace)
        List_SelectByData(lstWorkspaces_, gWorkspace->ID);
}

void frmExport::lstWorkspaces_Load() {
    std::unique_ptr<db::Recordset> rs;
    if (!SQL_OpenRecordset(gDB.get(), rs,
                           QStringLiteral("SELECT * FROM DsbSavedWorkspace ORDER BY Name"), {},
                           true, kModule, QStringLiteral("lstWorkspaces_Load")))
        return;
    for (; !rs->EOF_(); rs->MoveNext()) {
        const auto id = static_cast<int32_t>(rs->Number(QStringLiteral("ID")));
        const QString text = rs->IsNull(QStringLiteral("Name"))
                                 ? QString::number(id)
                                 : rs->Text(QStringLiteral("Name"));
        List_AddItem(lstWorkspaces_, text, id);
    }
}

QString frmExport::GetSelectedIDs() const { return SelectedIDsText(lstWorkspaces_); }

QString frmExport::GetExportFile() {
    // The dialog remembers its last file, as the shared file dialog of the main window did.
    return AskSaveFile(this, QStringLiteral("Enter export file name"), ExportFile,
                       QStringLiteral("All shared files (*.pvds)"), QStringLiteral("pvds"));
}

bool frmExport::ValidateSelection() {
    if (GetSelectedIDs().isEmpty()) {
        MsgBox(QStringLiteral("Must select at least 1 dashboard to export."), vbExclamation);
        lstWorkspaces_->setFocus();
        return false;
    }
    ExportFile = GetExportFile();
    if (ExportFile.isEmpty()) {
        MsgBox(QStringLiteral("No export file name defined."), vbExclamation);
        return false;
    }
    return true;
}

bool frmExport::ExportDashboard() {
    if (!gDB)
        return false;
    const QString repository = gDB->Name();
    // Replacing the repository by its own copy would first delete it.
    if (SameFile(ExportFile, repository)) {
        MsgBox(QStringLiteral("Unable to export to ") + ExportFile +
                   QStringLiteral(".  That file is the open repository."),
               vbExclamation);
        LogEvent(kModule, kProc, QStringLiteral("Refused to export onto the repository ") + repository);
        return false;
    }
    if (QFileInfo(ExportFile).isDir()) {
        MsgBox(QStringLiteral("Unable to delete ") + ExportFile +
                   QStringLiteral(" in preparing for exporting. Will not be able to continue "
                                  "processing."),
               vbExclamation);
        LogEvent(kModule, kProc, QStringLiteral("Unable to delete ") + ExportFile + QLatin1Char('.'));
        return false;
    }

    // The repository is copied, pruned and compacted in a private work folder of the
    // program's own, so that a dashboard the user did not choose is never beside the chosen
    // file, not for a moment and not after a kill; only the pruned file goes there, written
    // whole (File_CopyOutcome), and an earlier file of that name stays as it was until then.
    // A program folder that can't take the work (a read-only one) leaves it to the temporary
    // folder.
    auto work = std::make_unique<files::WorkFolder>(App::Path());
    if (work->Path().isEmpty())
        work = std::make_unique<files::WorkFolder>(QDir::tempPath());
    const auto unable = [&](const QString& why) {
        MsgBox(QStringLiteral("Unable to export to ") + ExportFile + QStringLiteral(".  ") + why,
               vbExclamation);
        return false;
    };
    if (work->Path().isEmpty()) {
        LogEvent(kModule, kProc,
                 QStringLiteral("No work folder could be made in ") + App::Path() +
                     QStringLiteral(" or ") + QDir::tempPath());
        return unable(WriteFailureText(work->Error(), repository));
    }
    const QString copyPath = work->Path() + QStringLiteral("/export.pvds");
    try {
        gDB->BackupTo(copyPath);
    } catch (const db::Error& e) {
        LogEvent(kModule, kProc,
                 QStringLiteral("BackupTo ") + repository + QLatin1Char(',') + copyPath +
                     QStringLiteral(" error: ") + e.message());
        const int refusal = db::WriteRefusalOf(e.code(), e.systemError(), copyPath);
        return unable(refusal ? WriteFailureText(refusal, work->Path())
                              : QStringLiteral("The file could not be created."));
    }

    std::unique_ptr<db::Database> copy;
    if (!SQL_OpenDatabase(copy, copyPath, kConnectString, true, kModule, kProc)) {
        MsgBox(QStringLiteral("Error opening shared file.  Unable to continue exporting."),
               vbExclamation);
        return false;
    }
    bool pruned = false;
    int refusal = 0;
    {
        // A full disk is told once, below, naming where it happened.
        const QuietWriteRefusals quiet;
        pruned = PruneToDashboards(copy.get(), IDValues(GetSelectedIDs()));
        refusal = pruned ? 0 : copy->WriteRefusal();
    }
    SQL_CloseDatabase(copy, true, kModule, kProc);
    if (!pruned)
        return unable(refusal ? WriteFailureText(refusal, work->Path())
                              : QStringLiteral("The shared file could not be limited to the "
                                               "chosen dashboards, so it was not written."));

    const CopyOutcome written = File_CopyOutcome(copyPath, ExportFile);
    if (!written.copied)
        return unable(written.error ? WriteFailureText(written.error, ExportFile)
                                    : QStringLiteral("The file could not be created."));
    return true;
}

void frmExport::cmdOK_Click() {
    if (ValidateSelection() && ExportDashboard()) {
        unloaded_ = true;
        done(QDialog::Accepted);
    }
}

void frmExport::cmdAltPath_Click() {
    AskCustom(QStringLiteral("frmAltPaths"), [this] {
        frmAltPaths dialog(this);
        dialog.Show();
        return QVariant();
    });
    // Back from the alternate paths this dialog is activated again.
    Form_Activate();
}
