/*
 * Brings a file of an older user_version up to the program's schema. For each table it adds the
 * `added` columns newer than the file that the file lacks, then records the program's version.
 * UpgradeWithFirstWrite registers this to run before the database's first write.
 */
#include "services/RepositoryUpgrade.h"

#include "platform/database/SchemaCheck.h"
#include "services/RepositoryTables.h"

#include <QStringList>

void UpgradeTables(db::Database& database) {
    const RepositorySchema& schema = ProgramSchema();
    const int version = database.UserVersion();
    // A file already at the program's version, or at a later one, is left as it is.
    if (version >= schema.version)
        return;
    for (const RepositoryTable& table : schema.tables) {
        const QStringList present = db::TableColumns(database, table.name);
        QStringList declarations;
        for (const AddedColumn& column : table.added) {
            // Columns already present, compared without regard to case, are skipped, so a file
            // that holds some of them only gets the rest.
            if (column.version > version && !present.contains(column.name, Qt::CaseInsensitive))
                declarations << db::QuoteIdentifier(column.name) + QLatin1Char(' ') +
                                    column.declaration;
        }
        if (declarations.isEmpty())
            continue;
        // A table a later version added comes whole; the file check has made sure that no
        // column of it is older than the file.
        if (present.isEmpty()) {
            // Such a table is made of its added columns alone.
            database.Execute(
                QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(db::QuoteIdentifier(table.name), declarations.join(QStringLiteral(", "))));
            continue;
        }
        for (const QString& declaration : declarations)
            database.Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                 .arg(db::QuoteIdentifier(table.name), declaration));
    }
    // The version is raised only after every table has been altered.
    database.SetUserVersion(schema.version);
}

void UpgradeWithFirstWrite(db::Database& database) { database.SetBeforeFirstWrite(UpgradeTables); }
