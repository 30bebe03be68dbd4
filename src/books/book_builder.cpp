#include "books/book_builder.h"

#include "platform/dao/jet_text.h"
#include "platform/ui/twips.h"
#include "refbook/list_model.h"
#include "refbook/list_view.h"

#include <QHeaderView>

#include <climits>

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

// The text of a cell that has nothing to show.
const QString& BlankText()
{
    static const QString blank = QStringLiteral(" ");
    return blank;
}

// A text the list copies at once: no reference taken.
inline QString Borrowed(const QChar* text, qsizetype size) { return QString::fromRawData(text, size); }
inline QString Borrowed(const QString& text) { return Borrowed(text.unicode(), text.size()); }

bool IsBlank(const QChar* text, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (!text[i].isSpace()) return false;
    return true;
}

// The text of every student row a book needs, each text as its cell shows it (" " for an empty
// or blank one). Dense ids (a group, a whole book) are read in one scan of the row query over
// the ids' range, their texts one after another in one buffer; sparse ones one by one through
// the cached statement.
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
        const size_t rows = std::min(count, size_t(span));
        bounds_.reserve(rows * size_t(n) + 1);
        bounds_.push_back(0);
        text_.reserve(qsizetype(rows) * n * 8);
        const dao::Recordset::Field& idF = fields[size_t(*idAt)];
        for (; !rs->Eof(); rs->MoveNext()) {
            const dao::StoredValue idv = idF.Stored();
            const int id = idv.kind == dao::StoredValue::Integer && idv.integer >= INT32_MIN && idv.integer <= INT32_MAX
                               ? int(idv.integer)
                               : idF.Value().toLong();
            if (!at_.emplace(id, bounds_.size() - 1).second) continue;  // the first row of a student stays
            for (int i = 0; i < n; ++i) {
                const qsizetype from = text_.size();
                fields[size_t(i)].AppendText(text_);
                if (IsBlank(text_.constData() + from, text_.size() - from)) {
                    text_.truncate(from);
                    text_ += BlankText();
                }
                bounds_.push_back(size_t(text_.size()));
            }
        }
    }

    // The field names of the row query; empty until a row was read one by one.
    const QStringList& Names() const { return names_; }

    // Makes the student's row the current one: false when the query gives none.
    bool Row(int id)
    {
        if (scanned_) {
            const auto it = at_.find(id);
            if (it == at_.end()) return false;
            row_ = it->second;
            return true;
        }
        const bool has = db_.FirstRowValues(sql_, {dao::FieldValue(id)}, values_, names_.isEmpty() ? &names_ : nullptr);
        one_.resize(values_.size());
        for (size_t i = 0; i < values_.size(); ++i) {
            one_[i] = values_[i].isNull() ? QString() : values_[i].toString();
            if (IsBlank(one_[i].constData(), one_[i].size())) one_[i] = BlankText();
        }
        return has;
    }
    // Text i of the current row (i below Names().size()), for the list to copy.
    QString Cell(int i) const
    {
        if (!scanned_) return Borrowed(one_[size_t(i)]);
        const size_t at = row_ + size_t(i);
        return Borrowed(text_.constData() + bounds_[at], qsizetype(bounds_[at + 1] - bounds_[at]));
    }

private:
    dao::Database& db_;
    QString sql_;
    QStringList names_;
    bool scanned_ = false;
    std::unordered_map<int, size_t> at_;  // id -> the place of its first text in bounds_
    QString text_;                        // the texts of every row, one after another
    std::vector<size_t> bounds_;          // where each text starts; the last one's end
    size_t row_ = 0;
    std::vector<dao::FieldValue> values_;
    std::vector<QString> one_;
};

}  // namespace

void FillBookRows(refbook::ListModel& model, const BookColumnTable& table, dao::Database& db,
                  const QString& studentRowSql, const std::vector<BookPass>& passes,
                  const std::function<bool(int done, int total)>& progress)
{
    const QString& blank = BlankText();
    const int columns = table.ColumnCount();
    const int entries = int(table.entries.size());
    // Where each list column's text comes from.
    enum class Source { Empty, Field, Grade };
    struct Plan {
        Source source = Source::Empty;
        int index = -1;    // Field: the row query's field (-1: none, a blank cell); Grade: the grade column
        bool flag = false; // Grade: the grade rows have the column
    };
    std::vector<Plan> plan(static_cast<size_t>(columns));
    for (int c = 1; c < entries; ++c) {
        if (table.HasGradeGroup() && c == table.gradePos) {
            const int n = int(table.grades.size());
            const int first = table.ListColumnOf(c);
            for (int g = 0; g < n; ++g)
                plan[size_t(first + g)] = {Source::Grade, g,
                                           size_t(g) < table.gradeFlags.size() && table.gradeFlags[size_t(g)] > 0};
            continue;
        }
        if (!table.entries[size_t(c)].field.isEmpty()) plan[size_t(table.ListColumnOf(c))] = {Source::Field, -1, false};
    }
    bool namesKnown = false;
    std::vector<QString> cells(static_cast<size_t>(columns));
    std::unordered_set<int> listed;
    size_t expected = 0;
    for (const BookPass& p : passes) expected += p.ids.size();
    model.BeginLoad(int(expected));
    try {
        StudentRows rows(db, studentRowSql, passes);
        listed.reserve(expected);
        char16_t key[16];
        key[0] = u'R';
        int done = 0;
        for (const BookPass& pass : passes) {
            const BookGrades* grades = pass.grades;
            const size_t gradeColumns = grades ? size_t(grades->headings.size()) : 0;
            for (size_t r = 0; r < pass.ids.size(); ++r, ++done) {
                if (progress && done % 256 == 0 && !progress(done, int(expected)))
                    throw dao::DaoError::Make(dao::err::Cancelled);
                const int id = pass.ids[r];
                if (!listed.insert(id).second) continue;  // listed already: the first row stays
                const bool hasRow = rows.Row(id);
                if (!namesKnown && !rows.Names().isEmpty()) {
                    namesKnown = true;
                    const QStringList& names = rows.Names();
                    for (int c = 1; c < entries; ++c) {
                        const QString& field = table.entries[size_t(c)].field;
                        if (field.isEmpty() || (table.HasGradeGroup() && c == table.gradePos)) continue;
                        for (int i = 0; i < names.size(); ++i) {
                            const QString& n = names[i];
                            if (n.compare(field, Qt::CaseInsensitive) == 0 ||
                                n.section(QLatin1Char('.'), -1).compare(field, Qt::CaseInsensitive) == 0) {
                                plan[size_t(table.ListColumnOf(c))].index = i;
                                break;
                            }
                        }
                    }
                }
                const quint32* marks = grades && gradeColumns ? &grades->markIndex[r * gradeColumns] : nullptr;
                for (int k = 1; k < columns; ++k) {
                    const Plan& p = plan[size_t(k)];
                    QString& cell = cells[size_t(k)];
                    switch (p.source) {
                    case Source::Empty: cell = QString(); break;
                    case Source::Field: cell = hasRow && p.index >= 0 ? rows.Cell(p.index) : Borrowed(blank); break;
                    case Source::Grade:
                        if (!grades) {
                            cell = QString();
                        } else if (p.flag) {
                            const quint32 m = marks ? marks[p.index] : 0;
                            cell = Borrowed(m ? grades->shown[int(m) - 1] : blank);
                        } else {
                            cell = Borrowed(blank);
                        }
                        break;
                    }
                }
                // "R" + id
                int len = 1;
                {
                    char digits[12];
                    int d = 0;
                    unsigned v = id < 0 ? 0u - unsigned(id) : unsigned(id);
                    do {
                        digits[d++] = char('0' + v % 10);
                        v /= 10;
                    } while (v);
                    if (id < 0) key[len++] = u'-';
                    while (d) key[len++] = char16_t(digits[--d]);
                }
                model.AppendRow(QStringView(key, len), cells.data());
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
