#pragma once
// Known answers of Jet SQL: a value as Jet gives it (Null, a number, a text, a date, or Jet's
// run-time error by its number), written by hand from Jet's and VBA's rules, and the check of what
// the layer answers against it. The tables of the jet_sql and jet_functions targets are made of
// these; they are checked once when a target starts (a run and a replay alike).
#include "platform/dao/database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace fuzz {

struct Known {
    enum Kind { Null, Number, Text, Date, Error } kind = Null;
    double number = 0;      // Number; True is -1, False 0
    QString text;           // Text
    QDateTime date;         // Date (a time of 00:00:00 for a day alone)
    int error = 0;          // Error: Jet's error number

    static Known Nul() { return {}; }
    static Known Num(double v) { Known k; k.kind = Number; k.number = v; return k; }
    static Known Txt(const char* utf8) { Known k; k.kind = Text; k.text = QString::fromUtf8(utf8); return k; }
    static Known Txt(const QString& v) { Known k; k.kind = Text; k.text = v; return k; }
    static Known Day(int y, int m, int d, int h = 0, int min = 0, int s = 0)
    {
        Known k;
        k.kind = Date;
        k.date = QDateTime(QDate(y, m, d), QTime(h, min, s));
        return k;
    }
    static Known Err(int number) { Known k; k.kind = Error; k.error = number; return k; }
    static Known True() { return Num(-1); }
    static Known False() { return Num(0); }

    QString Shown() const;
};

// A value the layer gave, as the tables write it (for the messages).
QString Shown(const dao::FieldValue& v);
// Whether the layer's value is the known one: Null for Null; a number (a Boolean as -1/0) equal
// to it (to 1e-12 of its size); the same text; the same day and time.
bool Matches(const dao::FieldValue& v, const Known& k);

// The rows of a query, each a row of its columns' values; or the Jet error it ended with.
struct Rows {
    std::vector<std::vector<dao::FieldValue>> rows;
    std::optional<int> error;
};
Rows Run(dao::Database& db, const QString& jetSql, const dao::Params& params = {});

// What differs between the rows a query gave and the known rows (empty when nothing does).
// A known table of one row of one Error value stands for the query's ending with that error.
QString Differences(const Rows& got, const std::vector<std::vector<Known>>& want);

}  // namespace fuzz
