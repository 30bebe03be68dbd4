#pragma once
// The built-in sample data set: the subjects (SPPRED), the curricula of the seven sample groups
// (SPNAGR) and the final grades of the nine sample students (EXAM) that a new database receives
// with the sample institution.
//
// Each source returns a new flat list, row after row: value c of row r sits at position
// r * width + c. Values are 16-bit whole numbers and texts only (no dates, no missing values).
// Every link in the rows (groups 1-7, students 1-9, subjects 1-174, grade kinds 1-12) is the
// position of the linked row in the order the seeding writes it.
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace sample {

using Value = std::variant<std::int16_t, QString>;
using ValueList = std::vector<Value>;

// Widths of a row: NAIM, NAIMKZ, isNotPred.
inline constexpr int kSubjectWidth = 3;
// SORT, IDG, IDD, NAIM, NAIMKZ, CH, CHKZ, IDZ, kursovaya, OcPONagr, VidDokum.
inline constexpr int kWorkloadWidth = 11;
// SORT, ID, IDD, NAIM, NAIMKZ, CH, CHKZ, IDB, IDZ, LINE, kursovaya, VidDokum, OcPO, IzCHOr.
inline constexpr int kGradeWidth = 14;

// The typed rows behind the lists; texts are UTF-8.
struct SubjectRow {
    const char* naim;
    const char* naimKz;
    std::int16_t isNotPred;
};

struct WorkloadRow {
    std::int16_t sort, idg, idd;
    const char* naim;
    const char* naimKz;
    const char* ch;
    const char* chKz;
    std::int16_t idz, kursovaya, ocPoNagr, vidDokum;
};

struct GradeRow {
    std::int16_t sort, id, idd;
    const char* naim;
    const char* naimKz;
    const char* ch;
    const char* chKz;
    std::int16_t idb, idz, line, kursovaya, vidDokum, ocPo, izChOr;
};

template <typename Row>
struct RowSpan {
    const Row* rows;
    int count;
    const Row* begin() const { return rows; }
    const Row* end() const { return rows + count; }
};

// The row tables themselves (subjects 1-80 and 81-174; curriculum SORT 1-101 and 102-250;
// grade rows 1-101, 102-210 and 211-296).
RowSpan<SubjectRow> SubjectRows1();
RowSpan<SubjectRow> SubjectRows2();
RowSpan<WorkloadRow> WorkloadRows1();
RowSpan<WorkloadRow> WorkloadRows2();
RowSpan<GradeRow> GradeRows1();
RowSpan<GradeRow> GradeRows2();
RowSpan<GradeRow> GradeRows3();

}  // namespace sample

// The seven sources, as the seeding calls them.
sample::ValueList GetSampleSubjectRows1();   // 240 values, subjects 1-80
sample::ValueList GetSampleSubjectRows2();   // 282 values, subjects 81-174
sample::ValueList GetSampleWorkloadRows1();  // 1 111 values, curriculum rows 1-101
sample::ValueList GetSampleWorkloadRows2();  // 1 639 values, curriculum rows 102-250
sample::ValueList GetSampleGradeRows1();     // 1 414 values, grade rows 1-101
sample::ValueList GetSampleGradeRows2();     // 1 526 values, grade rows 102-210
sample::ValueList GetSampleGradeRows3();     // 1 204 values, grade rows 211-296
