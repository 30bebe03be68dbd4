/*
 * Turns typed sample rows into one flat list of values with no row marks, so a field can be found
 * only by its position. Flatten walks the span and hands each row to the Append overload for its
 * type, which adds the fields in a fixed order. That order must match the column lists that the
 * seed steps pair with these rows, or values land in the wrong columns. WidthOf only sizes the
 * reservation.
 */
#pragma once
// Turning the typed sample rows into the flat value lists the seeding takes.
#include "data/sample/sample_rows.h"

namespace sample {

inline void Append(ValueList& out, const SubjectRow& r) {
    out.emplace_back(QString::fromUtf8(r.naim));
    out.emplace_back(QString::fromUtf8(r.naimKz));
    out.emplace_back(r.isNotPred);
}

inline void Append(ValueList& out, const WorkloadRow& r) {
    out.emplace_back(r.sort);
    out.emplace_back(r.idg);
    out.emplace_back(r.idd);
    out.emplace_back(QString::fromUtf8(r.naim));
    out.emplace_back(QString::fromUtf8(r.naimKz));
    out.emplace_back(QString::fromUtf8(r.ch));
    out.emplace_back(QString::fromUtf8(r.chKz));
    out.emplace_back(r.idz);
    out.emplace_back(r.kursovaya);
    out.emplace_back(r.ocPoNagr);
    out.emplace_back(r.vidDokum);
}

inline void Append(ValueList& out, const GradeRow& r) {
    out.emplace_back(r.sort);
    out.emplace_back(r.id);
    out.emplace_back(r.idd);
    out.emplace_back(QString::fromUtf8(r.naim));
    out.emplace_back(QString::fromUtf8(r.naimKz));
    out.emplace_back(QString::fromUtf8(r.ch));
    out.emplace_back(QString::fromUtf8(r.chKz));
    out.emplace_back(r.idb);
    out.emplace_back(r.idz);
    out.emplace_back(r.line);
    out.emplace_back(r.kursovaya);
    out.emplace_back(r.vidDokum);
    out.emplace_back(r.ocPo);
    out.emplace_back(r.izChOr);
}

// Left without a body, so a new row type needs its own specialisation beside its Append overload.
template <typename Row>
constexpr int WidthOf();
template <> constexpr int WidthOf<SubjectRow>() { return kSubjectWidth; }
template <> constexpr int WidthOf<WorkloadRow>() { return kWorkloadWidth; }
template <> constexpr int WidthOf<GradeRow>() { return kGradeWidth; }

// A new list, allocated once at its final length and filled in row order.
template <typename Row>
ValueList Flatten(RowSpan<Row> rows) {
    ValueList out;
    out.reserve(std::size_t(rows.count) * WidthOf<Row>());
    for (const Row& r : rows) Append(out, r);
    return out;
}

}  // namespace sample
