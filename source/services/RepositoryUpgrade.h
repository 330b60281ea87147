#pragma once
// Files of an older version of the program open as they are and take this version's tables
// with their first write, never by being opened: a repository on a read-only disk still opens
// and shows its dashboards.

#include "platform/database/Database.h"

// Gives an older file the tables and columns of the program's schema that its version lacks,
// and stamps it with the program's schema version. A file of this or a later version is left
// as it is: columns a later version added stay, with their values. Failing statements throw
// db::Error.
void UpgradeTables(db::Database& database);

// Has `database` upgraded just before the program first writes to it.
void UpgradeWithFirstWrite(db::Database& database);
