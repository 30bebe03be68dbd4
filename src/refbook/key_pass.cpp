#include "refbook/key_pass.h"

#include "data/app_database.h"
#include "refbook/list_cells.h"
#include "refbook/list_loading.h"
#include "refbook/list_model.h"
#include "refbook/statement_rows.h"
#include "refbook/value_lists.h"

#include <QDateTime>

#include <algorithm>
#include <numeric>

namespace refbook {

namespace {

// Values read by the key pass, kept where they were put: blocks of entries and blocks of
// characters that never move (a growing array would copy them and touch new memory over and
// over, which costs more than reading them).
class PassColumn {
public:
    // A Null, a number, or a text (dates as their stored ISO text).
    void Add(const dao::FieldValue& v)
    {
        Value& e = next();
        if (v.isNull() || v.isEmpty()) {
            e.kind = 0;
        } else if (v.isNumeric()) {
            e.kind = 1;
            e.number = v.toDouble();
        } else {
            e.kind = 2;
            store(e, v.isDate() ? IsoText(v) : v.toString());
        }
    }
    void AddText(const QString& t)
    {
        Value& e = next();
        e.kind = 2;
        store(e, t);
    }

    // The database's order of the values: Null first, then numbers by value, then texts in the
    // RUNOCASE order.
    int Compare(size_t a, size_t b) const
    {
        const Value& x = at(a);
        const Value& y = at(b);
        if (x.kind != y.kind)
            return x.kind < y.kind ? -1 : 1;
        if (x.kind == 1)
            return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
        if (x.kind == 2)
            return CompareListTexts(Text(a), Text(b));
        return 0;
    }
    size_t Count() const { return count_; }
    bool IsText(size_t i) const { return at(i).kind == 2; }
    // A text entry, without a copy (valid while the column lives).
    QString Text(size_t i) const
    {
        const Value& e = at(i);
        return e.kind == 2 ? QString::fromRawData(reinterpret_cast<const QChar*>(e.text), qsizetype(e.size)) : QString();
    }

private:
    struct Value {
        union {
            const char16_t* text;
            double number;
        };
        quint32 size;
        quint8 kind;
    };
    static constexpr size_t kEntries = 4096;
    static constexpr size_t kChars = 32768;

    Value& next()
    {
        if (count_ % kEntries == 0)
            entries_.emplace_back(new Value[kEntries]);
        Value& e = entries_.back()[count_++ % kEntries];
        e.text = nullptr;
        e.size = 0;
        return e;
    }
    const Value& at(size_t i) const { return entries_[i / kEntries][i % kEntries]; }
    void store(Value& e, const QString& t)
    {
        const size_t n = size_t(t.size());
        if (chars_.empty() || used_ + n > capacity_) {
            capacity_ = std::max(kChars, n);
            chars_.emplace_back(new char16_t[capacity_]);
            used_ = 0;
        }
        char16_t* p = chars_.back().get() + used_;
        std::copy_n(reinterpret_cast<const char16_t*>(t.utf16()), n, p);
        used_ += n;
        e.text = p;
        e.size = quint32(n);
    }
    static QString IsoText(const dao::FieldValue& v)
    {
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        if (t.isValid() && t != QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    }

    std::vector<std::unique_ptr<Value[]>> entries_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<char16_t[]>> chars_;
    size_t used_ = 0;
    size_t capacity_ = 0;
};

// What the key pass read: every key in the order the database gave the rows, the values of the
// ORDER BY terms to put them in the source's order, and the texts of the column the list is
// sorted by (or of its first column).
struct KeyPass {
    std::vector<qint64> keys;
    std::vector<PassColumn> terms;
    std::vector<bool> descending;
    PassColumn texts;
    bool hasTexts = false;
    ListSort sort;

    // The source's ORDER BY; rows equal in every term keep the order they were read in.
    bool Before(int a, int b) const
    {
        for (size_t t = 0; t < terms.size(); ++t) {
            const int c = terms[t].Compare(size_t(a), size_t(b));
            if (c != 0)
                return descending[t] ? c > 0 : c < 0;
        }
        return a < b;
    }
};

// Whether the rows in the source's order are in the order of the list's own sort: an ascending
// text sort whose every text is the text of the source's first, ascending, term.
bool SortedByFirstTerm(const KeyPass& pass)
{
    if (pass.terms.empty() || pass.descending.empty() || pass.descending.front() || pass.sort.descending ||
        pass.sort.keyKind != SortText)
        return false;
    const PassColumn& first = pass.terms.front();
    const size_t n = pass.keys.size();
    if (first.Count() != n || pass.texts.Count() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!first.IsText(i) || !pass.texts.IsText(i) || first.Text(i) != pass.texts.Text(i))
            return false;
    return true;
}

// The rows of the key pass in the source's order, and in the list's order.
struct PassOrder {
    std::vector<int> source;  // place -> row of the pass
    std::vector<int> list;    // shown row -> row of the pass
    bool unique = true;       // false when two rows share a key: the list cannot be read by key
};

PassOrder MakeOrder(const KeyPass& pass)
{
    PassOrder result;
    const size_t n = pass.keys.size();
    // 1. The source's ORDER BY.
    result.source.resize(n);
    std::iota(result.source.begin(), result.source.end(), 0);
    if (!pass.terms.empty())
        ParallelSort(result.source, [&](int a, int b) { return pass.Before(a, b); });
    // 2. The list's own sort, as ListModel::SortByColumn sorts the rows; rows ordered by the
    // source's first term are already in the order of a text sort whose texts are that term's.
    result.list = result.source;
    if (pass.hasTexts && pass.sort.column >= 2 && pass.sort.keyKind >= 0 && pass.sort.keyKind <= 3 &&
        !SortedByFirstTerm(pass)) {
        std::vector<int> rank(n);
        for (size_t p = 0; p < n; ++p)
            rank[size_t(result.source[p])] = int(p);
        if (const auto keys = ColumnSortKeys::Make(
                n, [&pass](size_t r) { return QStringView(pass.texts.Text(r)); }, pass.sort.keyKind, {}))
            result.list = SortRowsByKeys(result.list, *keys, pass.sort.descending, rank);
    }
    // 3. Rows are read back by key: every key must be unique.
    std::vector<qint64> sorted = pass.keys;
    std::sort(sorted.begin(), sorted.end());
    result.unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    return result;
}

// A statement's result read a slice at a time: each row's key (field 0) and the text of field 1

}  // namespace

// Any other source: every key read with the values of its ORDER BY (the database only reads the
// rows; the program orders them) and put in the list's order before the list is shown.
bool LoadByKeyPass(ListModel& model, const KeyedList& source)
{
    const std::vector<ColumnDef>& columns = source.columns;
    const QString& keyField = source.keyField;
    const ListStatement& statement = source.statement;
    const ListStatement& narrowed = source.narrowed;
    const SourceParts& parts = source.parts;
    const ListSort& sort = source.sort;
    const int textColumn = source.textColumn;
    const bool bySort = sort.column >= 2 && sort.column - 1 < int(columns.size()) && sort.keyKind >= 0 &&
                        sort.keyKind <= 3;
    const QString textField = textColumn > 0 ? columns[size_t(textColumn)].field : QString();
    ListStatement inner{WithoutSemicolons(statement.sql), statement.params};
    QString passSql = QStringLiteral("SELECT ") + Bracketed(keyField);
    if (!textField.isEmpty())
        passSql += QStringLiteral(", ") + Bracketed(textField);
    ListStatement rowsStatement = narrowed;
    if (parts.plain) {
        QString select = parts.select;
        for (int t = 0; t < parts.orderTerms.size(); ++t) {
            select += QStringLiteral(", ") + parts.orderTerms[t] + QStringLiteral(" AS [ListOrder") + QString::number(t) +
                      QLatin1Char(']');
            passSql += QStringLiteral(", [ListOrder") + QString::number(t) + QLatin1Char(']');
        }
        inner.sql = select + QLatin1Char(' ') + parts.from;
        // Rows read back by key need no order.
        rowsStatement.sql = narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7) + parts.select +
                            QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource]");
    }
    passSql += QStringLiteral(" FROM (") + inner.sql + QStringLiteral(") AS [ListSource]");
    std::unique_ptr<dao::Recordset> rs = OpenQuietly({passSql, inner.params});
    if (!rs)
        return LoadWhole(model, columns, keyField, statement, sort);
    KeyPass pass;
    pass.sort = sort;
    const int terms = parts.plain ? int(parts.orderTerms.size()) : 0;
    pass.terms.resize(size_t(terms));
    pass.descending = parts.orderDescending;
    pass.hasTexts = !textField.isEmpty();
    const bool citizenship = CellFormat::IsCitizenship(textField);
    const QStringList countries = citizenship ? GetCountryCodes().split(kListSeparator) : QStringList();
    bool numericKeys = true;
    try {
        const int firstTerm = textField.isEmpty() ? 1 : 2;
        while (!rs->Eof() && numericKeys) {
            const dao::FieldValue k = rs->Fields(0).Value();
            numericKeys = k.type() == dao::ValueType::Long || k.type() == dao::ValueType::Integer;
            pass.keys.push_back(k.toLong());
            if (pass.hasTexts)
                pass.texts.AddText(CellFormat::Text(rs->Fields(1).Value(), citizenship, countries));
            for (int t = 0; t < terms; ++t)
                pass.terms[size_t(t)].Add(rs->Fields(firstTerm + t).Value());
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        // The list is then read whole.
        LogListError(QStringLiteral("Ключи списка не прочитаны"), e);
        numericKeys = false;
    }
    CloseRecordset(rs);
    // A short list, or one whose rows have no numeric key, is read whole.
    if (!numericKeys || int(pass.keys.size()) <= ListFirstRows())
        return LoadWhole(model, columns, keyField, statement, sort);
    const PassOrder order = MakeOrder(pass);
    if (!order.unique)
        return LoadWhole(model, columns, keyField, statement, sort);
    // The keys by their place in the source's order; the list's order as places.
    const size_t n = pass.keys.size();
    LazyList list;
    list.rows = int(n);
    list.keys.resize(n);
    std::vector<int> placeOf(n);
    for (size_t p = 0; p < n; ++p) {
        list.keys[p] = pass.keys[size_t(order.source[p])];
        placeOf[size_t(order.source[p])] = int(p);
    }
    list.order.resize(n);
    for (size_t v = 0; v < n; ++v)
        list.order[v] = placeOf[size_t(order.list[v])];
    if (pass.hasTexts) {
        list.textColumn = textColumn;
        list.texts.Reserve(n, n * 12);
        for (size_t p = 0; p < n; ++p)
            list.texts.Add(pass.texts.Text(size_t(order.source[p])));
        if (bySort && sort.keyKind == SortText)
            list.textsOrder = sort.descending ? -1 : 1;
        else if (!bySort && terms > 0 && !parts.orderDescending.front() &&
                 Unbracketed(parts.orderTerms.front().section(QLatin1Char('.'), -1)).compare(textField, Qt::CaseInsensitive) == 0)
            list.textsOrder = 1;
    }
    if (bySort) {
        list.sortColumn = sort.column;
        list.sortDescending = sort.descending;
        list.sortKind = sort.keyKind;
    }
    const QString unordered = parts.select.isEmpty() ? inner.sql : parts.select + QLatin1Char(' ') + parts.from;
    list.source = std::make_shared<UpperRowSource>(columns, keyField, rowsStatement, ListStatement{unordered, statement.params},
                                                   model.ColumnCount());
    list.whole = [columns, keyField, statement, sort](ListModel& m) { LoadWhole(m, columns, keyField, statement, sort); };
    model.BeginLazy(std::move(list));
    if (bySort)
        emit model.sortedBy(sort.column - 1, sort.descending);
    return true;
}

}  // namespace refbook
