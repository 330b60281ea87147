/*
 * Decides whether an open database can be read as a file of the given kind, returning the first
 * reason it cannot. UnreadableReason works through its checks in a fixed order: schema objects
 * that would run, columns missing for the file's version, key values outside 32 bits, then the
 * next sequence value for a repository. It returns an empty string once every check passes. The
 * tables come from RepositoryTables, and the shared kind checks only those marked shared.
 * NotReadableMessage puts the path and kind in front of the reason.
 */
#include "services/DashboardFileCheck.h"

#include "platform/database/SchemaCheck.h"
#include "services/RepositoryTables.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <vector>

namespace {

// The columns of `table` that a file of this schema version holds: all but those a later
// version added, which the file's first write adds.
QStringList ColumnsOfVersion(const RepositoryTable& table, int version) {
    // A file of version 10000 is not expected to hold a column that version 10001 added.
    QStringList columns = table.columns;
    for (const AddedColumn& added : table.added)
        if (added.version > version)
            columns.removeAll(added.name);
    return columns;
}

}  // namespace

QString UnreadableReason(db::Database& database, DashboardFileKind kind, const QString& schema) {
    // This check comes first, before any statement below reads the file's tables.
    const QString runnable = db::RunnableSchemaObject(database, schema);
    if (!runnable.isEmpty())
        return runnable;
    const int version = database.UserVersion(schema);
    QStringList missing;
    // Filled by the first loop and reused by the key check; lower case makes the comparisons
    // ignore case.
    QHash<QString, QSet<QString>> present;  // by table, the columns in lower case
    for (const RepositoryTable& table : RepositoryTables()) {
        if (kind == DashboardFileKind::Shared && !table.shared)
            continue;
        const QString& name = table.name;
        for (const QString& column : db::TableColumns(database, name, schema))
            present[name].insert(column.toLower());
        // Every missing column is collected before returning, so one message names them all.
        for (const QString& column : ColumnsOfVersion(table, version))
            if (!present[name].contains(column.toLower()))
                missing << name + QLatin1Char('.') + column;
    }
    if (!missing.isEmpty())
        return QStringLiteral("it lacks ") + missing.join(QStringLiteral(", "));
    for (const RepositoryTable& table : RepositoryTables()) {
        if (kind == DashboardFileKind::Shared && !table.shared)
            continue;
        for (const QString& key : table.keys) {
            // A key column the file does not hold is skipped, so a file of an older version passes
            // without one.
            if (!present[table.name].contains(key.toLower()))
                continue;
            const QString value = db::ValueOutside32Bits(database, table.name, key, schema);
            if (!value.isEmpty())
                return QStringLiteral("%1.%2 holds %3, which is not an ID of 32 bits")
                    .arg(table.name, key, value);
        }
    }
    // The next key handed out must fit as well.
    if (kind == DashboardFileKind::Repository &&
        !db::TableColumns(database, QStringLiteral("sqlite_sequence"), schema).isEmpty()) {
        // Checked only when sqlite_sequence has columns, since SQLite keeps that table only for
        // AUTOINCREMENT tables.
        const QString value =
            db::ValueOutside32Bits(database, QStringLiteral("sqlite_sequence"),
                                   QStringLiteral("seq"), schema);
        if (!value.isEmpty())
            return QStringLiteral("its next ID would follow %1, which is not an ID of 32 bits")
                .arg(value);
    }
    return QString();
}

QString NotReadableMessage(const QString& path, DashboardFileKind kind, const QString& reason) {
    // The wording names the kind of file the program tried to read.
    return path +
           (kind == DashboardFileKind::Shared
                ? QStringLiteral(" is not a shared dashboard file this program can read: ")
                : QStringLiteral(" is not a project file this program can read: ")) +
           reason;
}
