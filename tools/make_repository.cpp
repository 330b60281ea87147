// make-repository [--keep-existing] <schema.sql> <target>
// Makes an empty repository keyed with the program's database password from a schema script.
// With --keep-existing an existing target is left untouched: it may hold the user's dashboards.

#include "platform/database/Database.h"
#include "services/RepositoryTables.h"
#include "services/modUtilsSQL.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    bool keepExisting = false;
    int first = 1;
    // The flag counts only as the first argument, and exactly two paths must follow it; with the
    // flag, argc 4 gives first 2.
    if (argc > 1 && QByteArray(argv[1]) == "--keep-existing") {
        keepExisting = true;
        first = 2;
    }
    // Wrong usage exits with 2, every other failure with 1.
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: make-repository [--keep-existing] <schema.sql> <target>\n");
        return 2;
    }
    const QString schemaPath = QFile::decodeName(argv[first]);
    const QString target = QFile::decodeName(argv[first + 1]);
    // An existing target ends the run before the schema is read: success with the flag, an error
    // without it.
    if (QFileInfo::exists(target)) {
        if (keepExisting)
            return 0;
        std::fprintf(stderr, "make-repository: %s exists\n", argv[first + 1]);
        return 1;
    }
    QFile schema(schemaPath);
    if (!schema.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "make-repository: cannot read %s\n", argv[first]);
        return 1;
    }
    // The repository is built beside the target under ".part" and renamed only after the script
    // and user version succeed, so a failed run never leaves a target; any earlier partial is
    // removed first.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        auto repository = db::Database::Create(partial, DatabaseKey(kConnectString));
        repository->ExecuteScript(QString::fromUtf8(schema.readAll()));
        repository->SetUserVersion(kSchemaVersion);
    } catch (const db::Error& e) {
        QFile::remove(partial);
        std::fprintf(stderr, "make-repository: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        std::fprintf(stderr, "make-repository: cannot write %s\n", argv[first + 1]);
        return 1;
    }
    return 0;
}
