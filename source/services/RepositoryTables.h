#pragma once
// The tables of a repository and of a shared dashboard file, each with its columns in the
// order the shipped schema declares them: the one list that the file checks, the upgrade of an
// older file and the import are made from (a test holds it against resources/schema.sql).
//
// Adding a column: append it to its table in resources/schema.sql and to `columns` below, name
// it in `added` with the next schema version and its declaration, and raise kSchemaVersion to
// that version. A file of an older version then opens without it and gets it with its first
// write; until then the column reads as Null, so it is declared without a default: Null, read
// as the record reads any Null, is its default everywhere.

#include <QString>
#include <QStringList>

#include <vector>

// The version of the tables below, kept in every file's PRAGMA user_version. 10000 is the
// first schema shipped (the program's version 1.0.0, which files of then carry); each change
// of the tables takes the next number. A file without a version (0) was made by hand from the
// first schema.
constexpr int kSchemaVersion = 10000;

// A column added to a table after the table was first shipped.
struct AddedColumn {
    QString name;
    int version;          // the schema version that added it
    QString declaration;  // its type and collation, as ALTER TABLE ADD COLUMN takes them
};

struct RepositoryTable {
    QString name;
    QStringList columns;
    QStringList keys;  // columns holding IDs, which the program keeps in 32 bits
    bool shared;       // read by an import
    std::vector<AddedColumn> added = {};
};

struct RepositorySchema {
    int version;
    std::vector<RepositoryTable> tables;
};

// The schema this program reads and writes: the shipped one, unless a test has put a later
// one in its place (to open today's files as a later version of the program would).
const RepositorySchema& ProgramSchema();
void SetProgramSchema(const RepositorySchema* schema);  // nullptr: the shipped one again

const std::vector<RepositoryTable>& RepositoryTables();  // ProgramSchema().tables

// The columns of one table, in schema order, less those named in `except` (compared without
// regard to case); empty for a table that is not one of the program's.
QStringList RepositoryColumns(const QString& table, const QStringList& except = {});
