#pragma once
// Opening and validating a repository file, and the repository last chosen by the user.

#include "platform/database/Database.h"
#include "services/modUtilsSQL.h"

#include <QString>

#include <memory>

// Opens the repository at `path` and checks it, or takes it from `opening` when its opening was
// started already.
[[nodiscard]] bool InitRepository(std::unique_ptr<db::Database>& DB, const QString& path,
                                  DatabaseOpening opening = {});
[[nodiscard]] bool ValidateRepository(const QString& path);
void SaveDefaultRepository(const QString& path);
QString GetDefaultRepository();
