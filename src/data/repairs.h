#pragma once
// Bulk changes to rows of the shared database: the repairs run when the main window loads, and
// the shifting of display order before a row is inserted.
#include <QString>

#include <cstdint>

namespace dao {
class Database;
}

// Every EXAM row without a document family gets family 0.
void FillMissingExamDocKind();
// Refreshes SPSTUD.REGNOMF and REGNOMMEDF, the digits-only copies of REGNOM and REGNOMMED that
// the registration books filter on. A number that was cleared or holds no digits leaves no
// copy behind (Null), so a number range never finds it; "0", the record card's own value for
// no number, is left as it is. One transaction: a row that cannot be saved stays as it was, a
// full disk leaves every row as it was.
void UpdateRegNomKeys();
// Makes room after afterSort in the display order of a student's grades ("exam", parentId the
// student) or a group's curriculum ("spnagr", parentId the group): every later row's SORT goes
// up by one, highest first, all in one transaction (a savepoint when the caller has one open).
// False when no row follows, or after the warning of a failed save, with every row as it was.
bool ShiftSortOrder(std::int32_t afterSort, std::int32_t parentId, const QString& tableName);

// The same on a given database (AppDatabase is used by the calls above).
void FillMissingExamDocKind(dao::Database& db);
void UpdateRegNomKeys(dao::Database& db);
bool ShiftSortOrder(dao::Database& db, std::int32_t afterSort, std::int32_t parentId, const QString& tableName);
