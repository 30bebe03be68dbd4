#include "books/book_builder.h"

#include "platform/dao/jet_text.h"
#include "platform/ui/twips.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"

#include <QHeaderView>

#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace books {

std::vector<double> BookColumnWidths(const BookColumnTable& table, double listWidth)
{
    const int n = table.ColumnCount();
    std::vector<double> out(size_t(n), 0.0);
    double previous = 0;
    for (int k = 0; k < n; ++k) {
        int g = -1;
        table.EntryOf(k, &g);
        const BookEntry& e = table.Column(k);
        double w;
        if (e.divisor > 0) w = listWidth / e.divisor;
        else w = g > 0 ? previous : 0;
        if (w < e.minWidth) w = e.minWidth;
        out[size_t(k)] = w;
        previous = w;
    }
    return out;
}

void ResizeListViewColumns(refbook::ListView& list, const BookColumnTable& table)
{
    list.setUpdatesEnabled(false);
    const double width = list.width() * ui::TwipsPerPixelX(nullptr);
    const std::vector<double> widths = BookColumnWidths(table, width);
    for (int k = 0; k < int(widths.size()) && k < list.Model()->ColumnCount(); ++k)
        list.SetColumnWidthTwips(k, widths[size_t(k)]);
    list.setUpdatesEnabled(true);
}

std::vector<int> ReadIds(dao::Database& db, const BoundSql& query)
{
    std::vector<int> ids;
    if (query.sql.isEmpty()) return ids;
    auto rs = db.OpenRecordset(query.sql, dao::dbOpenForwardOnly, query.params);
    auto f = rs->Fields(QStringLiteral("id"));
    while (!rs->Eof()) {
        ids.push_back(f.Value().toLong());
        rs->MoveNext();
    }
    return ids;
}

namespace {

bool IsBlank(const QString& text)
{
    for (QChar ch : text)
        if (!ch.isSpace()) return false;
    return true;
}

}  // namespace

namespace {

// The text of every student row a book needs. Dense ids (a group, a whole book) are read in one
// scan of the row query over the ids' range; sparse ones one by one through the cached statement.
class StudentRows {
public:
    StudentRows(dao::Database& db, const QString& studentRowSql, const std::vector<BookPass>& passes)
        : db_(db)
    {
        sql_ = studentRowSql;
        sql_.replace(QStringLiteral("@id@"), QStringLiteral("?"));
        size_t count = 0;
        int lo = 0, hi = 0;
        for (const BookPass& p : passes)
            for (int id : p.ids) {
                if (count == 0 || id < lo) lo = id;
                if (count == 0 || id > hi) hi = id;
                ++count;
            }
        const QString exact = QStringLiteral("(((SPSTUD.ID)=@id@))");
        const double span = double(hi) - double(lo) + 1;
        if (count < 32 || span > 3.0 * double(count) + 64 || studentRowSql.count(exact) != 1) return;
        QString range = studentRowSql;
        range.replace(exact, QStringLiteral("(((SPSTUD.ID) Between ? And ?))"));
        auto rs = db.OpenRecordset(range, dao::dbOpenForwardOnly, {dao::FieldValue(lo), dao::FieldValue(hi)});
        const int n = rs->FieldCount();
        std::vector<dao::Recordset::Field> fields;
        for (int i = 0; i < n; ++i) {
            fields.push_back(rs->Fields(i));
            names_ << fields.back().Name();
        }
        const std::optional<int> idAt = rs->FieldIndex(QStringLiteral("ID"));
        if (!idAt) return;  // no id to match the rows by: one by one
        scanned_ = true;
        at_.reserve(count);
        for (; !rs->Eof(); rs->MoveNext()) {
            const int id = fields[size_t(*idAt)].Value().toLong();
            if (!at_.emplace(id, texts_.size()).second) continue;  // the first row of a student stays
            for (int i = 0; i < n; ++i) {
                const dao::FieldValue v = fields[size_t(i)].Value();
                texts_.push_back(v.isNull() ? QString() : v.toString());
            }
        }
    }

    // The field names of the row query; empty until a row was read one by one.
    const QStringList& Names() const { return names_; }

    // The student's row: false when the query gives none; texts points at its Names().size() texts.
    bool Row(int id, const QString*& texts)
    {
        if (scanned_) {
            const auto it = at_.find(id);
            if (it == at_.end()) return false;
            texts = texts_.data() + it->second;
            return true;
        }
        const bool has = db_.FirstRowValues(sql_, {dao::FieldValue(id)}, values_, names_.isEmpty() ? &names_ : nullptr);
        one_.resize(values_.size());
        for (size_t i = 0; i < values_.size(); ++i) one_[i] = values_[i].isNull() ? QString() : values_[i].toString();
        texts = one_.data();
        return has;
    }

private:
    dao::Database& db_;
    QString sql_;
    QStringList names_;
    bool scanned_ = false;
    std::unordered_map<int, size_t> at_;
    std::vector<QString> texts_;
    std::vector<dao::FieldValue> values_;
    std::vector<QString> one_;
};

}  // namespace

void FillBookRows(refbook::ListModel& model, const BookColumnTable& table, dao::Database& db,
                  const QString& studentRowSql, const std::vector<BookPass>& passes,
                  const std::function<bool(int done, int total)>& progress)
{
    const QString blank = QStringLiteral(" ");
    const int columns = table.ColumnCount();
    const int entries = int(table.entries.size());
    std::vector<int> fieldIndex(size_t(entries), -1);
    bool namesKnown = false;
    std::vector<QString> cells(static_cast<size_t>(columns));
    std::unordered_set<int> listed;
    size_t expected = 0;
    for (const BookPass& p : passes) expected += p.ids.size();
    model.BeginLoad(int(expected));
    try {
        StudentRows rows(db, studentRowSql, passes);
        listed.reserve(expected);
        int done = 0;
        for (const BookPass& pass : passes) {
            for (size_t r = 0; r < pass.ids.size(); ++r, ++done) {
                if (progress && done % 256 == 0 && !progress(done, int(expected)))
                    throw dao::DaoError::Make(dao::err::Cancelled);
                const int id = pass.ids[r];
                if (!listed.insert(id).second) continue;  // listed already: the first row stays
                const QString* texts = nullptr;
                const bool hasRow = rows.Row(id, texts);
                if (!namesKnown && !rows.Names().isEmpty()) {
                    namesKnown = true;
                    const QStringList& names = rows.Names();
                    for (int c = 1; c < entries; ++c) {
                        const QString& field = table.entries[size_t(c)].field;
                        if (field.isEmpty()) continue;
                        for (int i = 0; i < names.size(); ++i) {
                            const QString& n = names[i];
                            if (n.compare(field, Qt::CaseInsensitive) == 0 ||
                                n.section(QLatin1Char('.'), -1).compare(field, Qt::CaseInsensitive) == 0) {
                                fieldIndex[size_t(c)] = i;
                                break;
                            }
                        }
                    }
                }
                for (int c = 1; c < entries; ++c) {
                    if (table.HasGradeGroup() && c == table.gradePos) {
                        const int n = int(table.grades.size());
                        const int first = table.ListColumnOf(c);
                        for (int g = 0; g < n; ++g) {
                            QString& cell = cells[size_t(first + g)];
                            if (!pass.grades) {
                                cell.clear();
                                continue;
                            }
                            const bool flag = size_t(g) < table.gradeFlags.size() && table.gradeFlags[size_t(g)] > 0;
                            cell = flag ? pass.grades->Cell(r, size_t(g)) : blank;
                        }
                        continue;
                    }
                    const BookEntry& e = table.entries[size_t(c)];
                    QString& cell = cells[size_t(table.ListColumnOf(c))];
                    if (e.field.isEmpty()) {
                        cell.clear();
                        continue;
                    }
                    if (hasRow && fieldIndex[size_t(c)] >= 0) cell = texts[fieldIndex[size_t(c)]];
                    else cell.clear();
                    if (IsBlank(cell)) cell = blank;
                }
                model.AppendRow(QString(QLatin1Char('R') + QString::number(id)), cells.data());
            }
        }
    } catch (...) {
        model.EndLoad();
        model.Clear();
        throw;
    }
    model.EndLoad();
}

QString BookCellToolTip(const BookColumnTable& table, const refbook::ListModel& model, int row, int column)
{
    if (column <= 0 || column >= table.ColumnCount()) return {};
    int g = -1;
    const int c = table.EntryOf(column, &g);
    const QString text = model.Text(row, column);
    auto names = [&] {
        return model.Text(row, 2) + QLatin1Char(' ') + model.Text(row, 3) + QLatin1Char(' ') + model.Text(row, 4);
    };
    if (g >= 0) {
        QString mark = text;
        mark.replace(QLatin1Char(','), QLatin1Char('.'));
        if (dao::VbVal(mark) > 0) return names() + QStringLiteral(", ") + table.grades[size_t(g)].caption;
        return {};
    }
    if (c > 4 && !text.trimmed().isEmpty()) return names();
    return {};
}

}  // namespace books
