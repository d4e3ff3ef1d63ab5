#pragma once

#include <QString>

class QSqlDatabase;

// The case book's file format. A book is told from any other SQLite file by its
// application id ("MPCB" in the file's header, PRAGMA application_id); its schema
// version is PRAGMA user_version, the number of upgrade steps applied to it.
constexpr int BookApplicationId = 0x4D504342;

// The version this program writes: the number of its upgrade steps.
int BookSchemaVersion();

// Applies the steps after `from`, each in its own transaction together with the
// version it reaches, so a kill leaves the book at one step or the next. The first
// step makes a new book (the application id included). False with the reason in
// problem when a step fails; the book then stays at the last step that succeeded.
bool UpgradeBook(QSqlDatabase& db, int from, QString* problem);
