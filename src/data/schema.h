#pragma once
// The database schema as plain data: one step per table, with its columns (DAO type code, size
// and attributes as DAO reports them, Kazakh twin flag) and, for the base tables, the key index.
// CheckDbStructure builds a new file from these steps and checks and upgrades existing files
// against them.
#include "platform/dao/field_value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace schema {

// The program's own version, written into INF after a successful check.
constexpr int kProgramMajor = 1;
constexpr int kProgramMinor = 5;
constexpr int kProgramRevision = 0;

// Attribute values of the schema.
constexpr int kAttrCounter = 17;  // auto-increment + fixed: every table's key
constexpr int kAttrFixed = 1;     // numbers, dates, Booleans
constexpr int kAttrVariable = 2;  // Text and Memo

struct Column {
    QString name;
    int type = 0;        // dao::FieldType
    int size = 0;        // characters for Text, 0 for Memo, bytes for the others
    int attributes = 0;
    bool twin = false;   // followed by name + "KZ" of the same type, size and attributes

    QString twinName() const { return name + QStringLiteral("KZ"); }
};

struct Index {
    QString name;    // blank for INF
    QString fields;  // DAO notation: "+IDE"
};

struct Step {
    QString table;
    std::vector<Column> columns;
    std::vector<Index> indexes;  // base steps only
};

// Base tables, in creation order: EXAM, INF, SPBALL, SPGRUP, SPNAGR, SPOTD, SPPRED, SPSTUD,
// SPUCH, SPFORM, SPUR, SPVDOC, SPTPGR, USERS.
const std::vector<Step>& BaseSteps();
// Tables that later versions introduced: NAMETABLE, SPMED, REZVISP, NAPRAV, BLANK_DOC, BLANK.
const std::vector<Step>& LaterSteps();
// The speciality-code table, created after the later tables, without rows.
const Step& ShablonStep();
// Columns that later versions appended: SPFORM, INF, SPTPGR, SPSTUD, SPGRUP, INF, SPPRED,
// SPNAGR, EXAM, SPOTD.
const std::vector<Step>& AddedSteps();
// Columns read and written elsewhere in the program that close the added-columns stage:
// SPGRUP, SPSTUD, SPNAGR, EXAM, SPMED, INF. None has a twin.
const std::vector<Step>& UsedColumnSteps();
// Columns of this program's own, appended after the used columns the same way (no twins, no
// conversion): BLANK.idblPodl, the key of the original's blank that a duplicate's blank stands in
// for (Null on every other blank; 0 when the register does not hold the original).
const std::vector<Step>& OwnColumnSteps();
// The one column rebuilt when its size differs: SPOTD.NAIM, Text 255, with its twin.
const Step& ResizedStep();

// Every column of a table as a complete file holds it, twins included, in file order
// for a newly created file.
std::vector<Column> AllColumns(const QString& table);

// Jet's DDL type name of a DAO type code ("BIT", "BYTE", "SMALLINT", "INTEGER", "SINGLE",
// "DATETIME", "STRING", "MEMO"); empty for the codes the schema does not use.
QString SqlTypeName(int typeCode);

// "CREATE TABLE SPBALL ([IDB] COUNTER, [OCEN] STRING(1), ...);" or empty for a step without
// columns.
QString CreateTableSql(const Step& step);
// "CREATE INDEX PrimaryKey ON EXAM (IDE) WITH PRIMARY;" per index with a non-blank field list.
QStringList CreateIndexSql(const Step& step);

// Indexes on the reference keys that lists, books and checks filter and join on (a group's
// students, a student's grades, a group's curriculum, a discipline's uses, a receipt's blanks),
// the order of a group's students in their lists, and the registration number a save checks.
// They stand outside the strict check of the base tables: the check adds a missing one to every
// file, new or old, and takes a file with or without them.
struct LookupIndex {
    QString table;
    Index index;  // an index of one key named after its field, as Jet names the index of an indexed field
};
const std::vector<LookupIndex>& LookupIndexes();
// "CREATE INDEX IDG ON SPSTUD (IDG);"
QString CreateIndexSql(const LookupIndex& index);

// Rows that a newly created NAMETABLE receives: namePole, nomTable, xpole, row after row.
dao::FieldArray NameTableDefaultRows();
// Rows that a newly created SPMED receives: NAIM, NAIMKZ, row after row.
dao::FieldArray MedDefaultRows();

// The saved queries (views) the program keeps in a file: "cctrans", the grade crosstab of the
// education-documents book. A file holds no other view and no trigger.
const QStringList& SavedQueryNames();

}  // namespace schema
