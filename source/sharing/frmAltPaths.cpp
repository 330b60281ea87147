/*
 * A modal dialog listing the rows of DsbAltPaths, sorted by base path, in a read-only grid with
 * two columns. Add opens frmAddAltPath and Delete removes the selected pair. After each Add or
 * Delete the grid is rebuilt from the table, so it shows what is stored rather than local edits.
 * Help and Close complete the buttons.
 */
#include "sharing/frmAltPaths.h"

#include "services/UserPrompts.h"
#include "services/modMain.h"
#include "services/modUtilsHelp.h"
#include "services/modUtilsSQL.h"
#include "sharing/frmAddAltPath.h"
#include "ui/DialogButtons.h"
#include "services/Twips.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kModule = QStringLiteral("frmAltPaths");
}

frmAltPaths::frmAltPaths(QWidget* parent) : QDialog(parent), grdAltPaths_(new QTableWidget(this)) {
    setObjectName(kModule);
    setWindowTitle(QStringLiteral("Alternate Paths"));
    auto* lblCaption = new QLabel(QStringLiteral("Alternate paths defined:"), this);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    grdAltPaths_->setObjectName(QStringLiteral("grdAltPaths"));
    grdAltPaths_->setColumnCount(2);
    // The user selects one whole row at a time and cannot edit cells; Delete reads both cells of
    // that row.
    grdAltPaths_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAltPaths_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAltPaths_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAltPaths_->verticalHeader()->setVisible(false);
    grdAltPaths_->setMinimumSize(520, 220);
    // Keeps the full row highlighted when the current cell moves, including by keyboard.
    connect(grdAltPaths_, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { SelectGridRow(); });
    QHBoxLayout* buttons = DialogButtonRow(
        this, {{"cmdAdd", QStringLiteral("Add"), [this] { cmdAdd_Click(); }},
               {"cmdDelete", QStringLiteral("Delete"), [this] { cmdDelete_Click(); }},
               {"cmdHelp", QStringLiteral("&Help"), [this] { cmdHelp_Click(); }},
               {"cmdCancel", QStringLiteral("Close"), [this] { reject(); }}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(grdAltPaths_);
    layout->addLayout(buttons);
}

void frmAltPaths::Show() {
    Form_Activate();
    exec();
}

void frmAltPaths::Form_Activate() { FillGrid(); }

void frmAltPaths::FillGrid() {
    std::unique_ptr<db::Recordset> rs;
    if (!SQL_OpenRecordset(gDB.get(), rs,
                           QStringLiteral("SELECT * FROM DsbAltPaths ORDER BY BasePath"), {}, true,
                           kModule, QStringLiteral("FillGrid")))
        return;
    grdAltPaths_->clearContents();
    // Rows are sized from RecordCount before filling; the loop below writes one row per record.
    grdAltPaths_->setRowCount(rs->RecordCount());
    grdAltPaths_->setHorizontalHeaderLabels(
        {QStringLiteral("Base Path"), QStringLiteral("Alternate Path")});
    // Each column gets half the grid width less 100 twips, rounded, with 40 pixels as the minimum.
    // At 15 twips per pixel, a 520-pixel grid gives 7800 / 2 - 100 = 3800 twips, or about 253
    // pixels.
    const int half = TwipsToPixelsX(std::nearbyint(PixelsToTwipsX(grdAltPaths_->width()) / 2.0 - 100));
    for (int column = 0; column < 2; ++column)
        grdAltPaths_->setColumnWidth(column, std::max(half, 40));
    for (int row = 0; !rs->EOF_(); rs->MoveNext(), ++row) {
        grdAltPaths_->setItem(row, 0, new QTableWidgetItem(rs->Text(QStringLiteral("BasePath"))));
        grdAltPaths_->setItem(row, 1, new QTableWidgetItem(rs->Text(QStringLiteral("AltPath"))));
    }
    // The first pair is made current and selected so that Delete has a target without a click; an
    // empty table leaves nothing selected.
    if (grdAltPaths_->rowCount() > 0) {
        grdAltPaths_->setCurrentCell(0, 0);
        SelectGridRow();
    }
}

void frmAltPaths::SelectGridRow() {
    const int row = grdAltPaths_->currentRow();
    if (row < 0)
        return;
    grdAltPaths_->selectRow(row);
}

void frmAltPaths::cmdAdd_Click() {
    // The flag returned by the add dialog is not used here: the grid is rebuilt whether or not a
    // pair was saved.
    AskCustom(QStringLiteral("frmAddAltPath"), [this] {
        frmAddAltPath dialog(this);
        return QVariant(dialog.Show());
    });
    // Coming back from the add dialog activates this one again, which shows the new pair.
    Form_Activate();
}

void frmAltPaths::cmdDelete_Click() {
    const int row = grdAltPaths_->currentRow();
    // Both a current row and a visible selection are required before anything is deleted.
    if (row < 0 || grdAltPaths_->selectedItems().isEmpty())
        return;
    const auto cellText = [this, row](int column) {
        const QTableWidgetItem* item = grdAltPaths_->item(row, column);
        // A missing cell item gives an empty string instead of a null dereference.
        return item ? item->text() : QString();
    };
    // The grid is filled again either way: after a failed delete (reported) it still shows the pair.
    (void)SQL_Execute(gDB.get(),
                      QStringLiteral("DELETE FROM DsbAltPaths WHERE BasePath = ? AND AltPath = ?"),
                      {cellText(0), cellText(1)}, true, kModule, QStringLiteral("cmdDelete_Click"));
    // The DELETE matches on both columns, so every row holding the same pair is removed at once.
    FillGrid();
}

void frmAltPaths::cmdHelp_Click() { ShowHelp(this, kModule); }
