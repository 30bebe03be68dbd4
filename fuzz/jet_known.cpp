/*
 * Runs a Jet query and holds its outcome against a table of known answers. Run gathers either the
 * rows or the error number, and Differences compares them cell by cell through Matches. Only when
 * something differs are both sides written out, by the two Shown functions in much the same
 * notation, for the message.
 */
#include "jet_known.h"

#include "platform/dao/dao_error.h"

#include <QStringList>

#include <cmath>

namespace fuzz {

QString Known::Shown() const
{
    switch (kind) {
    case Null:
        return QStringLiteral("Null");
    case Number:
        // Seventeen significant digits tell any two different doubles apart.
        return QString::number(number, 'g', 17);
    case Text:
        return QLatin1Char('"') + text + QLatin1Char('"');
    case Date:
        return QLatin1Char('#') + date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('#');
    case Error:
        return QStringLiteral("error ") + QString::number(error);
    }
    return {};
}

QString Shown(const dao::FieldValue& v)
{
    switch (v.type()) {
    case dao::ValueType::Empty:
        return QStringLiteral("Empty");
    case dao::ValueType::Null:
        return QStringLiteral("Null");
    case dao::ValueType::Text:
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case dao::ValueType::Date:
        return QLatin1Char('#') + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('#');
    // The known side shows a Boolean as -1 or 0, so a message may set "-1" against "False".
    case dao::ValueType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case dao::ValueType::Array:
        return QStringLiteral("(array)");
    default:
        return QString::number(v.toDouble(), 'g', 17);
    }
}

bool Matches(const dao::FieldValue& v, const Known& k)
{
    switch (k.kind) {
    case Known::Null:
        return v.isNull();
    case Known::Number:
        // The tolerance is 1e-12 up to a size of 1 and grows with the known number beyond it: 1000
        // allows 1e-9. A NaN never matches.
        return v.isNumeric() && std::fabs(v.toDouble() - k.number) <= 1e-12 * std::max(1.0, std::fabs(k.number));
    case Known::Text:
        return v.isText() && v.toString() == k.text;
    case Known::Date:
        return v.isDate() && v.toDateTime() == k.date;
    case Known::Error:
        // An error ends a whole query and is no cell's value; Differences compares it by number
        // instead.
        return false;
    }
    return false;
}

Rows Run(dao::Database& db, const QString& jetSql, const dao::Params& params)
{
    Rows out;
    try {
        std::unique_ptr<dao::Recordset> rs = db.OpenRecordset(jetSql, dao::dbOpenSnapshot, params);
        for (; !rs->Eof(); rs->MoveNext()) {
            std::vector<dao::FieldValue> row;
            for (int c = 0; c < rs->FieldCount(); ++c)
                row.push_back(rs->Fields(c).Value());
            out.rows.push_back(std::move(row));
        }
        rs->Close();
    } catch (const dao::DaoError& e) {
        // The error can come after some rows were read. They are dropped, so a result holds rows
        // or an error, not both.
        out.rows.clear();
        out.error = e.number();
    }
    return out;
}

QString Differences(const Rows& got, const std::vector<std::vector<Known>>& want)
{
    auto wanted = [&] {
        QStringList rows;
        for (const auto& row : want) {
            QStringList cells;
            for (const Known& k : row)
                cells << k.Shown();
            rows << cells.join(QStringLiteral(", "));
        }
        return rows.join(QStringLiteral(" | "));
    };
    auto given = [&] {
        if (got.error)
            return QStringLiteral("error ") + QString::number(*got.error);
        QStringList rows;
        for (const auto& row : got.rows) {
            QStringList cells;
            for (const dao::FieldValue& v : row)
                cells << Shown(v);
            rows << cells.join(QStringLiteral(", "));
        }
        return rows.join(QStringLiteral(" | "));
    };
    const bool wantsError = want.size() == 1 && want[0].size() == 1 && want[0][0].kind == Known::Error;
    // A query that ended without an error has no number here and so differs from any expected one.
    // Otherwise the row counts must agree before the loop indexes both tables.
    bool same = wantsError ? got.error == want[0][0].error : !got.error && got.rows.size() == want.size();
    // Rows are compared by position, so their order counts, and the first mismatch ends the
    // search.
    for (size_t r = 0; same && !wantsError && r < want.size(); ++r) {
        same = got.rows[r].size() == want[r].size();
        for (size_t c = 0; same && c < want[r].size(); ++c)
            same = Matches(got.rows[r][c], want[r][c]);
    }
    return same ? QString() : QStringLiteral("known: ") + wanted() + QStringLiteral("; given: ") + given();
}

}  // namespace fuzz
