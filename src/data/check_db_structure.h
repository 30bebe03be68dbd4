#pragma once
// Creation of a database file's structure and the check and upgrade of an existing file.
#include <QString>

// createMode true: makes a new file at path with the base tables, their key indexes and one
// empty INF row. createMode false: opens the file exclusively, compares its version with the
// program's, checks the base tables strictly, adds the tables and columns of later versions
// (with their default rows and data conversions), rebuilds SPOTD.NAIM when its size differs,
// and stamps the program's version unless the file is newer. Shows one message and returns
// false on a fatal finding. The file is closed when the call returns; AppDatabase is untouched.
bool CheckDbStructure(const QString& path, bool createMode);
