/*
 * Holds the shipped table list and answers lookups against whichever schema is current. A test may
 * substitute another schema through a file-level pointer. Every entry is built in the order name,
 * columns, keys, shared.
 */
#include "services/RepositoryTables.h"

namespace {

const RepositorySchema& ShippedSchema() {
    // No entry here names an `added` column, since every column belongs to the first shipped
    // version.
    static const std::vector<RepositoryTable> tables = {
        {QStringLiteral("DsbSavedWorkspace"),
         {"ID", "Name", "Description", "LastUpdated", "Template", "Selected", "Status", "Comments",
          "LastViewed"},
         {"ID"},
         true},
        {QStringLiteral("DsbSavedPanel"),
         {"ID", "WorkspaceID", "SourceID", "Ndx", "Comments", "ContentType", "IsCustom",
          "SheetName", "PicRange", "RowHeights", "ColWidths", "RelativeTo", "ContentMatch", "Top",
          "Left", "Height", "Width", "ViewType", "LastViewed", "Caption"},
         {"ID", "WorkspaceID", "SourceID"},
         true},
        {QStringLiteral("DsbPanelSource"),
         {"ID", "FullPath", "Mask", "DestFolder", "NewestFile", "LastUpdated", "LastChecked",
          "CheckEveryNMin", "UpdateType", "SourceFolder", "OutlookFolder", "OutlookSubject",
          "OutlookSender", "OutlookAttachment", "MacroName", "CmdLine", "AddedParams"},
         {"ID"},
         true},
        {QStringLiteral("DsbAltPaths"), {"BasePath", "AltPath"}, {}, true},
        {QStringLiteral("DsbpanelThresholds"),
         {"ID", "PanelID", "rowOffset", "colOffset", "highExp", "ifHigh", "lowExp", "ifLow"},
         {"ID", "PanelID"},
         false},
        {QStringLiteral("DsbSystem"), {"PropertyKey", "PropertyValue"}, {}, false},
        {QStringLiteral("DsbDrillback"),
         {"ID", "PanelSourceID", "Sheet", "SourceDocID"},
         {"ID", "PanelSourceID", "SourceDocID"},
         false},
        {QStringLiteral("DsbSourceDoc"),
         {"ID", "Mask", "NewestFile", "SourceFolder", "DefaultFolder", "DrillbackType",
          "DrillbackUsing", "Path1", "Path2", "Path3", "Param1", "Param2", "Param3", "Param4",
          "Param5"},
         {"ID"},
         false},
    };
    // Pairs the list with kSchemaVersion, built once on first use.
    static const RepositorySchema schema{kSchemaVersion, tables};
    return schema;
}

// Not owned: a schema set here must outlive its use, and null selects the shipped one.
const RepositorySchema* programSchema = nullptr;

}  // namespace

const RepositorySchema& ProgramSchema() {
    return programSchema ? *programSchema : ShippedSchema();
}

// Only the pointer is stored; nothing is copied.
void SetProgramSchema(const RepositorySchema* schema) { programSchema = schema; }

const std::vector<RepositoryTable>& RepositoryTables() { return ProgramSchema().tables; }

QStringList RepositoryColumns(const QString& table, const QStringList& except) {
    for (const RepositoryTable& t : RepositoryTables()) {
        // Table names match without regard to case, and the first match is used.
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        QStringList columns;
        for (const QString& column : t.columns)
            if (!except.contains(column, Qt::CaseInsensitive))
                columns << column;
        return columns;
    }
    // A table that is not the program's yields an empty list.
    return {};
}
