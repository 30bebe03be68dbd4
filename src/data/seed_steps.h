#pragma once
// The rows a new database is seeded with, as a fixed list of steps. Each step names a table, its
// column list and a flat list of values, row after row (value k of row r at r * columns + k).
// An Empty value is the missing marker: the writer leaves that column unset, as it does for the
// empty text. Keys count 1, 2, 3 ... in the order rows are added, and the rows link to each other
// by those numbers, so every step states the last key its table must hold once it has run.
#include "data/sample/sample_rows.h"
#include "platform/dao/field_value.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

struct SeedStep {
    int number = 0;           // 1 to 22
    QString table;
    QStringList columns;      // empty: the step writes nothing
    dao::FieldArray values;
    QString keyColumn;        // the table's counter key
    int lastKey = 0;          // the key of the table's last row after this step
    int rowCount() const { return columns.isEmpty() ? 0 : int(values.size()) / int(columns.size()); }
};

// The steps come in two parts that know nothing of each other (seed_reference.cpp and
// seed_sample_org.cpp, both written with the helpers below); SeedSteps (seed_steps.cpp) joins them.

// Steps 1 to 10: grade kinds, forms of study, levels, kinds of earlier documents, users, the
// disciplines (the 12 service rows when referenceOnly, else the 174 sample disciplines in steps
// 6 and 7), the default print shop, the entrance-test results and the medical specialities that
// the schema already wrote.
std::vector<SeedStep> ReferenceSeedSteps(bool referenceOnly);
// Steps 11 to 22: the sample institution.
std::vector<SeedStep> SampleInstitutionSeedSteps();
// Every step, in order: 1 to 10, or 1 to 22 when referenceOnly is false.
std::vector<SeedStep> SeedSteps(bool referenceOnly);

namespace seed {
// Helpers for writing rows as data.
inline dao::FieldValue I(int v) { return dao::FieldValue(static_cast<std::int16_t>(v)); }
inline dao::FieldValue D(int y, int m, int d) { return dao::FieldValue(QDate(y, m, d)); }
inline const dao::FieldValue kMissing{};
// A sample source's list as seed values (numbers as 16-bit integers, texts as texts).
inline dao::FieldArray FromSample(const sample::ValueList& list) {
    dao::FieldArray out;
    out.reserve(list.size());
    for (const sample::Value& v : list) {
        if (const auto* n = std::get_if<std::int16_t>(&v))
            out.emplace_back(*n);
        else
            out.emplace_back(std::get<QString>(v));
    }
    return out;
}
}  // namespace seed
