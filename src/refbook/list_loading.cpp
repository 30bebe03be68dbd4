#include "refbook/list_loading.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/jet_text.h"
#include "refbook/list_model.h"
#include "refbook/value_lists.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>
#include <optional>

namespace refbook {

namespace {

const QString kExamFamily0Head = QStringLiteral(
    "SELECT SPSTUD.*, IIf([otl],\"Да\",\"\") AS otls,iif(typedoc=0 or isnull(typedoc),\"Диплом о тех и проф. "
    "образовании\",iif(typedoc=1,\"Диплом НПО\",iif(typedoc=2,\"Диплом ОСО\",iif(typedoc=3,\"Аттестат\",\"Свидетельство "
    "об обучении\")))) as typedocum  ");

const QString kCurriculumHead = QStringLiteral(
    "SELECT SPNAGR.*, SPUCH.NAIM AS IDZN, SPPRED.NAIM AS NAIMD, SPNAGR.NAIM AS NAIMN , iif(isnotpred, \"Заголовок "
    "раздела (Бөлім тақырып)\", iif(OcPONagr=2,\"Курсовая работа (проект)\",iif (OcPONagr=3,\"Практика\",iif(OcPONagr=4,"
    "\"Экзамен\",iif(OcPONagr=5,\"Выпускная квалификационная работа\",\"Дисциплина\")))))   as OcPONagrR ");

const QString kBlankKind = QStringLiteral(
    "iif(vidDoc=0,\"Диплом о тех и проф. образовании\",iif(vidDoc=1,\"Диплом о тех и проф. образовании с отличием\","
    "iif(vidDoc=2,\"Академическая справка\",iif(vidDoc=3,\"Медицинский сертификат\",iif(vidDoc=4,\"Свидетельство\","
    "iif(vidDoc=5,\"Диплом ПК\",iif(vidDoc=6,\"Удостоверение\",iif(vidDoc=7,\"Свидетельство об обучении\",iif(viddoc=8,"
    "\"Диплом НПО с отличием\",iif(viddoc=9,\"Диплом ОСО\",iif(viddoc=10,\"Диплом ОСО с отличием\",iif(viddoc=12,"
    "\"Аттестат\",iif(viddoc=13,\"Аттестат с отличием\",\"Свидетельство об обучении\")))))))))))))");

const QString kBlank = QStringLiteral(" ");

// An error the list reads past (it falls back to another way of reading, or keeps the rows read
// so far): written to the log with what the database reported, so that none passes unseen.
void LogListError(const QString& what, const std::exception& e)
{
    if (const auto* daoError = dynamic_cast<const dao::DaoError*>(&e))
        LogDaoError(what, *daoError);
    else
        WriteLog(what + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

// The database's description of an error, as the user is told it.
QString DescriptionOf(const std::exception& e)
{
    if (const auto* daoError = dynamic_cast<const dao::DaoError*>(&e))
        return daoError->description();
    return QString::fromUtf8(e.what());
}

// "R" followed by the row's key written without blanks, into a buffer used again for every row.
void RowKey(dao::Recordset& rs, const std::optional<int>& keyIndex, QString& key)
{
    key.resize(1);
    key[0] = QLatin1Char('R');
    if (!keyIndex)
        return;
    const dao::FieldValue v = rs.Fields(*keyIndex).Value();
    if (v.type() == dao::ValueType::Long || v.type() == dao::ValueType::Integer) {
        const qint64 n = v.toLong();
        char16_t digits[24];
        int at = 24;
        quint64 u = n < 0 ? quint64(0) - quint64(n) : quint64(n);
        do {
            digits[--at] = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0)
            digits[--at] = u'-';
        key.append(QStringView(digits + at, 24 - at));
        return;
    }
    key.append(v.toString().remove(QLatin1Char(' ')));
}

// "dd.MM.yyyy" of a date without a time of day, written directly; false for other values.
bool PlainDateText(const dao::FieldValue& value, QString& out)
{
    if (value.type() != dao::ValueType::Date)
        return false;
    const QDateTime dt = value.toDateTime();
    const QTime time = dt.time();
    if (time.isValid() && time != QTime(0, 0))
        return false;
    int y = 0, m = 0, d = 0;
    dt.date().getDate(&y, &m, &d);
    if (y < 1000 || y > 9999)
        return false;
    char16_t t[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.', char16_t(u'0' + m / 10),
                      char16_t(u'0' + m % 10), u'.', char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                      char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    out = QString(reinterpret_cast<const QChar*>(t), 10);
    return true;
}

// A field name that can stand in brackets as it is.
bool PlainFieldName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    return true;
}

}  // namespace

ListStatement RebuildListSource(int kind, int family, const ListStatement& current, const ListFilters& filters)
{
    if (kind == 0 && family == 0) {
        if (!filters.docType)
            return {};
        return {kExamFamily0Head +
                    QStringLiteral("FROM SPSTUD WHERE ((SPSTUD.IDG)=@id@) and   not SPSTUD.regnom is null and typedoc=") +
                    QString::number(*filters.docType) + QStringLiteral("  ORDER BY Fam, Im, Otch;"),
                {}};
    }
    if (kind == 5) {
        if (!filters.docType)
            return current;
        return {kCurriculumHead +
                    QStringLiteral("FROM (SPNAGR LEFT JOIN SPPRED ON SPNAGR.IDD = SPPRED.IDD) LEFT JOIN SPUCH ON "
                                   "SPNAGR.IDZ = SPUCH.IDZ ") +
                    QStringLiteral("WHERE ((SPNAGR.IDG)=@id@) and VidDokum=") + QString::number(*filters.docType) +
                    QStringLiteral(" ORDER BY SPNAGR.SORT;"),
                {}};
    }
    if (kind == 21) {
        if (!filters.group)
            return {};
        // Receipts whose print shop is gone stay listed (outer join); the period is bound, both
        // ends included.
        return {QStringLiteral("select *,naim as tiprg, ") + kBlankKind +
                    QStringLiteral(" as vidblank from BLANK_DOC LEFT JOIN sptpgr ON BLANK_DOC.idt=sptpgr.idt where "
                                   "tipDoc=@id@ and dateDoc between ? and ?"),
                {dao::FieldValue(filters.periodFrom), dao::FieldValue(filters.periodTo)}};
    }
    return current;
}

ListStatement WorkingStatement(const ListStatement& source, bool hasFilterList, std::optional<int> group)
{
    if (!hasFilterList)
        return source;
    // The group is bound where "@id@" stands, among the statement's other bound values: the
    // statement's text is the same for every group.
    static const QString mark = QStringLiteral("@id@");
    ListStatement s;
    s.sql.reserve(source.sql.size());
    const dao::FieldValue id(group ? *group : 0);
    size_t bound = 0;
    QChar quote;
    for (qsizetype i = 0; i < source.sql.size(); ++i) {
        const QChar c = source.sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('[')) {
            quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        } else if (c == QLatin1Char('?')) {
            if (bound < source.params.size())
                s.params.push_back(source.params[bound]);
            ++bound;
        } else if (QStringView(source.sql).mid(i, mark.size()) == mark) {
            s.sql += QLatin1Char('?');
            s.params.push_back(id);
            i += mark.size() - 1;
            continue;
        }
        s.sql += c;
    }
    for (; bound < source.params.size(); ++bound)
        s.params.push_back(source.params[bound]);
    return s;
}

ListStatement UpperListStatement(const ListStatement& source, const std::vector<ColumnDef>& columns,
                                 const QString& keyField)
{
    QString inner = source.sql.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    if (!inner.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive) || inner.size() < 7 || !inner.at(6).isSpace())
        return source;
    // The list of fields, made once for a window's columns (each name once, whatever its case).
    struct Made {
        QString keyField;
        QStringList fields;  // the columns' fields
        QString list;
    };
    size_t hash = qHash(keyField);
    for (size_t i = 1; i < columns.size(); ++i)
        hash = hash * 31 + qHash(columns[i].field);
    auto same = [&](const Made& m) {
        if (m.keyField != keyField || size_t(m.fields.size()) + 1 != std::max<size_t>(columns.size(), 1))
            return false;
        for (size_t i = 1; i < columns.size(); ++i)
            if (m.fields[qsizetype(i) - 1] != columns[i].field)
                return false;
        return true;
    };
    static std::mutex mutex;
    static std::unordered_multimap<size_t, Made> lists;
    QString list;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto [it, end] = lists.equal_range(hash); it != end && list.isNull(); ++it)
            if (same(it->second))
                list = it->second.list;
    }
    if (list.isNull()) {
        QStringList fields;
        auto add = [&fields](const QString& f) {
            if (!fields.contains(f, Qt::CaseInsensitive))
                fields << f;
        };
        if (!keyField.isEmpty())
            add(keyField);
        for (size_t i = 1; i < columns.size(); ++i)
            if (!columns[i].field.isEmpty())
                add(columns[i].field);
        list = QStringLiteral("");
        for (const QString& f : fields) {
            // A field that is no plain name leaves the statement as it is (an empty list).
            if (!PlainFieldName(f)) {
                list = QStringLiteral("");
                break;
            }
            if (!list.isEmpty())
                list += QStringLiteral(", ");
            list += QLatin1Char('[') + f + QLatin1Char(']');
        }
        Made made{keyField, {}, list};
        for (size_t i = 1; i < columns.size(); ++i)
            made.fields << columns[i].field;
        const std::lock_guard<std::mutex> lock(mutex);
        if (lists.size() >= 64)
            lists.clear();
        lists.emplace(hash, std::move(made));
    }
    if (list.isEmpty())
        return source;
    return {QStringLiteral("SELECT ") + list + QStringLiteral(" FROM (") + inner + QStringLiteral(") AS [ListSource]"),
            source.params};
}

namespace {

bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

}  // namespace

QString LineBreaksAsBlanks(const QString& text)
{
    const auto* const begin = reinterpret_cast<const char16_t*>(text.utf16());
    const auto* const end = begin + text.size();
    const char16_t* p = std::find_if(begin, end, IsLineBreak);
    if (p == end)
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(begin, p - begin));
    for (; p < end; ++p) {
        if (!IsLineBreak(*p)) {
            out.append(QChar(*p));
            continue;
        }
        // CR LF is one break.
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        out.append(QLatin1Char(' '));
    }
    return out;
}

QString CellText(const dao::FieldValue& value)
{
    QString t;
    if (PlainDateText(value, t))
        return t;
    return LineBreaksAsBlanks(value.toString());
}

namespace {

int& FirstRows()
{
    static int rows = 256;
    return rows;
}

// How the stored value of a text field shows in a cell: blank (" ") when it is null or empty, its
// UTF-8 as it is when it holds no line break, else made from the value (line breaks as blanks).
enum class StoredShow { Blank, Utf8, FromValue };

// Whether UTF-8 holds a line break: CR, LF, U+2028 or U+2029 (E2 80 A8 / E2 80 A9).
bool HasLineBreak(const char* text, size_t bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + bytes;
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c == '\n' || c == '\r')
            return true;
        if (c == 0xE2 && end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
            return true;
    }
    return false;
}

StoredShow ShowStored(const dao::StoredValue& v)
{
    if (v.kind == dao::StoredValue::Null || (v.kind == dao::StoredValue::Text && v.length == 0))
        return StoredShow::Blank;
    if (v.kind == dao::StoredValue::Text && !HasLineBreak(v.text, size_t(v.length)))
        return StoredShow::Utf8;
    return StoredShow::FromValue;
}

// How the upper list shows its fields: CellText, the citizenship as its country code, every
// empty cell " ".
class CellFormat {
public:
    CellFormat(dao::Recordset& rs, const std::vector<ColumnDef>& columns, const QString& keyField, int modelColumns)
        : rs_(rs), n_(modelColumns)
    {
        const int last = int(columns.size()) - 1;
        filled_ = std::min(n_ - 1, last);
        // Field positions once, not per row.
        fieldIndex_.assign(columns.size(), -1);
        citizenship_.assign(columns.size(), false);
        bool anyCitizenship = false;
        for (int i = 1; i <= last; ++i) {
            if (columns[size_t(i)].field.isEmpty())
                continue;
            if (auto f = rs.FieldIndex(columns[size_t(i)].field))
                fieldIndex_[size_t(i)] = *f;
            citizenship_[size_t(i)] = IsCitizenship(columns[size_t(i)].field);
            anyCitizenship = anyCitizenship || citizenship_[size_t(i)];
        }
        keyIndex_ = rs.FieldIndex(keyField);
        if (anyCitizenship)
            countries_ = GetCountryCodes().split(kListSeparator);
        // Text fields are read as the file stores them, without a FieldValue in between.
        slot_.assign(columns.size(), -1);
        for (int i = 1; i <= filled_; ++i) {
            const int f = fieldIndex_[size_t(i)];
            if (f < 0 || citizenship_[size_t(i)])
                continue;
            bool plainText = false;
            try {
                const int type = rs.Fields(f).Type();
                plainText = type == dao::dbText || type == dao::dbMemo;
            } catch (const std::exception& e) {
                // The texts are then made from each value.
                LogListError(QStringLiteral("Тип поля списка не прочитан"), e);
            }
            if (plainText) {
                slot_[size_t(i)] = int(storedFields_.size());
                storedFields_.push_back(f);
            }
        }
        stored_.resize(storedFields_.size());
    }

    static bool IsCitizenship(const QString& field)
    {
        return field.compare(QStringLiteral("gragd"), Qt::CaseInsensitive) == 0;
    }

    // The text of a value in a column (citizenship: its country code).
    static QString Text(const dao::FieldValue& v, bool citizenship, const QStringList& countries)
    {
        QString t;
        if (!v.isNull()) {
            if (citizenship) {
                const double pos = dao::VbVal(QStringLiteral("0") + v.toString());
                if (pos >= 1 && pos <= countries.size())
                    t = countries.at(int(pos) - 1);
            } else {
                t = CellText(v);
            }
        }
        return t.isEmpty() ? kBlank : t;
    }

    // The key and the cells of the current row.
    void Read(QString& key, QString* cells)
    {
        RowKey(rs_, keyIndex_, key);
        if (!storedFields_.empty())
            rs_.StoredRow(storedFields_.data(), int(storedFields_.size()), stored_.data());
        for (int i = 1; i < n_; ++i) {
            const int f = i <= filled_ ? fieldIndex_[size_t(i)] : -1;
            if (f < 0) {
                cells[i] = kBlank;
                continue;
            }
            switch (Show(i)) {
            case StoredShow::Blank: cells[i] = kBlank; break;
            case StoredShow::Utf8: {
                const dao::StoredValue& v = stored_[size_t(slot_[size_t(i)])];
                cells[i] = QString::fromUtf8(v.text, v.length);
                break;
            }
            case StoredShow::FromValue: cells[i] = Text(rs_.Fields(f).Value(), citizenship_[size_t(i)], countries_); break;
            }
        }
    }

    // The same, the cells' texts appended one after another to `texts`, the end of each (element
    // 0, the key column, empty) to `ends`: no text of its own made for a cell.
    void ReadRow(QString& key, QString& texts, std::vector<qsizetype>& ends)
    {
        RowKey(rs_, keyIndex_, key);
        if (!storedFields_.empty())
            rs_.StoredRow(storedFields_.data(), int(storedFields_.size()), stored_.data());
        ends.push_back(texts.size());
        for (int i = 1; i < n_; ++i) {
            const int f = i <= filled_ ? fieldIndex_[size_t(i)] : -1;
            switch (f < 0 ? StoredShow::Blank : Show(i)) {
            case StoredShow::Blank: texts += QChar(u' '); break;  // kBlank
            case StoredShow::Utf8: {
                // UTF-8 gives at most as many characters as it has bytes.
                const dao::StoredValue& v = stored_[size_t(slot_[size_t(i)])];
                const qsizetype at = texts.size();
                texts.resize(at + v.length);
                const QChar* end = utf8_.appendToBuffer(texts.data() + at, QByteArrayView(v.text, v.length));
                texts.resize(end - texts.constData());
                break;
            }
            case StoredShow::FromValue: texts += Text(rs_.Fields(f).Value(), citizenship_[size_t(i)], countries_); break;
            }
            ends.push_back(texts.size());
        }
    }

    // The key as a number, when it is one.
    std::optional<qint64> NumericKey() const
    {
        if (!keyIndex_)
            return std::nullopt;
        const dao::FieldValue v = rs_.Fields(*keyIndex_).Value();
        if (v.type() == dao::ValueType::Long || v.type() == dao::ValueType::Integer)
            return qint64(v.toLong());
        return std::nullopt;
    }

private:
    dao::Recordset& rs_;
    int n_;
    int filled_ = 0;
    std::vector<int> fieldIndex_;
    std::vector<bool> citizenship_;
    std::optional<int> keyIndex_;
    QStringList countries_;
    // How column i's cell of the row read shows; a column not read as stored is made from its value.
    StoredShow Show(int i) const
    {
        const int slot = slot_[size_t(i)];
        return slot < 0 ? StoredShow::FromValue : ShowStored(stored_[size_t(slot)]);
    }

    std::vector<int> slot_;              // by column: its place among the text fields read as stored (-1: none)
    std::vector<int> storedFields_;
    std::vector<dao::StoredValue> stored_;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// Rows read with CellFormat::ReadRow: each row's cells as views into the texts.
struct RowTexts {
    QString texts;
    std::vector<qsizetype> ends;  // per row, the end of each of its `columns` cells
    int columns = 1;
    int Rows() const { return int(ends.size()) / columns; }
    void Cells(int row, QStringView* cells) const
    {
        const size_t first = size_t(row) * size_t(columns);
        qsizetype from = first == 0 ? 0 : ends[first - 1];
        for (int c = 0; c < columns; ++c) {
            const qsizetype to = ends[first + size_t(c)];
            cells[c] = QStringView(texts).mid(from, to - from);
            from = to;
        }
    }
};

// Reads every row of an open recordset into the model.
void ReadWhole(ListModel& model, dao::Recordset& rs, const std::vector<ColumnDef>& columns, const QString& keyField)
{
    const int n = model.ColumnCount();
    CellFormat format(rs, columns, keyField, n);
    // The rows are read once, as they come: the model grows with them.
    model.BeginLoad();
    RowTexts row;  // one row at a time
    row.columns = n;
    std::vector<QStringView> cells(static_cast<size_t>(n));
    QString key;
    try {
        while (!rs.Eof()) {
            row.texts.resize(0);  // its room kept
            row.ends.clear();
            format.ReadRow(key, row.texts, row.ends);
            row.Cells(0, cells.data());
            model.AppendRow(key, cells.data());
            rs.MoveNext();
        }
    } catch (const std::exception& e) {
        // The rows read so far stay, and the user is told.
        LogListError(QStringLiteral("Список прочитан не до конца"), e);
        model.NoteReadFailure(ReadInPartMessage(DescriptionOf(e)));
    }
    model.EndLoad();
}

// The statement opened; null when it cannot be (logged, the database's description in `error`).
std::unique_ptr<dao::Recordset> OpenQuietly(const ListStatement& s, QString* error = nullptr)
{
    try {
        return AppDatabase->OpenRecordset(s.sql, dao::dbOpenForwardOnly, s.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Список не открыт (") + s.sql + QLatin1Char(')'), e);
        if (error)
            *error = DescriptionOf(e);
        return nullptr;
    }
}

void ApplySort(ListModel& model, const ListSort& sort)
{
    if (sort.column >= 2)
        model.SortByColumn(sort.column, sort.descending, sort.keyKind, 0);
}

// Every row read at once: the narrowed statement, else the source itself.
bool LoadWhole(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
               const ListStatement& statement, const ListSort& sort)
{
    std::unique_ptr<dao::Recordset> rs;
    QString error;
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    if (narrowed.sql != statement.sql)
        rs = OpenQuietly(narrowed);
    if (!rs)
        rs = OpenQuietly(statement, &error);
    if (!rs) {
        // An empty list, and the user told why.
        model.Clear();
        model.NoteReadFailure(QStringLiteral("Не удалось прочитать список: ") + error);
        return false;
    }
    ReadWhole(model, *rs, columns, keyField);
    CloseRecordset(rs);
    ApplySort(model, sort);
    return true;
}

QString Bracketed(const QString& field) { return QLatin1Char('[') + field + QLatin1Char(']'); }

// ---- Ordering every key ---------------------------------------------------------------------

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
            return CompareTexts(Text(a), Text(b));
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
    static int CompareTexts(const QString& a, const QString& b) { return a == b ? 0 : dao::CompareText(a, b); }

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
// as the list shows it.
class StatementPass : public RowPass {
public:
    StatementPass(std::unique_ptr<dao::Recordset> rs, bool hasText, bool citizenship)
        : rs_(std::move(rs)), hasText_(hasText), citizenship_(citizenship)
    {
        if (citizenship_)
            countries_ = GetCountryCodes().split(kListSeparator);
        if (hasText_ && !citizenship_) {
            try {
                const int type = rs_->Fields(1).Type();
                plainText_ = type == dao::dbText || type == dao::dbMemo;
            } catch (const std::exception& e) {
                // The texts are then made from each value.
                LogListError(QStringLiteral("Тип поля списка не прочитан"), e);
                plainText_ = false;
            }
        }
    }

    bool Next(int rows, std::vector<qint64>& keys, TextColumn& texts) override
    {
        if (!rs_ || failed_)
            return false;
        static const QString blank = kBlank;
        try {
            for (int i = 0; i < rows; ++i) {
                if (!rs_->IsOpen()) {
                    failed_ = true;
                    error_ = dao::ErrorDescription(dao::err::ObjectClosed);
                    return false;
                }
                if (rs_->Eof()) {
                    rs_.reset();
                    return false;
                }
                dao::StoredValue v[2];
                static const int fields[2] = {0, 1};
                rs_->StoredRow(fields, hasText_ && plainText_ ? 2 : 1, v);
                if (v[0].kind != dao::StoredValue::Integer) {
                    // A key that is no number: the list cannot be read by key.
                    failed_ = true;
                    error_ = dao::ErrorDescription(dao::err::DataTypeMismatch);
                    return false;
                }
                keys.push_back(v[0].integer);
                // The text as the cell shows it: " " for an empty one, line breaks as blanks.
                switch (!hasText_ ? StoredShow::Blank : plainText_ ? ShowStored(v[1]) : StoredShow::FromValue) {
                case StoredShow::Blank: texts.AddShownOtherwise(blank); break;
                case StoredShow::Utf8: texts.AddUtf8(v[1].text, size_t(v[1].length)); break;
                case StoredShow::FromValue:
                    texts.AddShownOtherwise(CellFormat::Text(rs_->Fields(1).Value(), citizenship_, countries_));
                    break;
                }
                rs_->MoveNext();
            }
        } catch (const std::exception& e) {
            // The list is then read another way.
            LogListError(QStringLiteral("Ключи списка не прочитаны"), e);
            failed_ = true;
            error_ = DescriptionOf(e);
            rs_.reset();
            return false;
        }
        return true;
    }

    bool Failed() const override { return failed_; }
    QString Error() const override { return error_; }

private:
    std::unique_ptr<dao::Recordset> rs_;
    bool hasText_;
    bool citizenship_;
    bool plainText_ = false;
    bool failed_ = false;
    QString error_;
    QStringList countries_;
};

// The rows of a lazily read list, read back from the database by key.
class UpperRowSource : public ListRowSource {
public:
    UpperRowSource(std::vector<ColumnDef> columns, QString keyField, ListStatement rows, ListStatement unordered,
                   int modelColumns)
        : columns_(std::move(columns)), keyField_(std::move(keyField)), rows_(std::move(rows)),
          unordered_(std::move(unordered)), modelColumns_(modelColumns), db_(AppDatabase)
    {
    }

    bool FetchRows(const std::vector<qint64>& keys,
                   const std::function<void(qint64 key, const QString* cells)>& row) override
    {
        if (!Current()) {
            error_ = dao::ErrorDescription(dao::err::ObjectClosed);
            return false;
        }
        if (keys.empty())
            return true;
        // The keys are bound, so many as a block holds (the last one repeated): one statement for
        // every block of that size.
        size_t bucket = 16;
        while (bucket < keys.size())
            bucket *= 4;
        QString marks;
        marks.reserve(qsizetype(bucket) * 2);
        for (size_t i = 0; i < bucket; ++i)
            marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
        ListStatement s{rows_.sql + QStringLiteral(" WHERE ") + Bracketed(keyField_) + QStringLiteral(" IN (") + marks +
                            QLatin1Char(')'),
                        rows_.params};
        for (size_t i = 0; i < bucket; ++i)
            s.params.emplace_back(qint64(keys[std::min(i, keys.size() - 1)]));
        std::unique_ptr<dao::Recordset> rs;
        try {
            rs = AppDatabase->OpenRecordset(s.sql, dao::dbOpenSnapshot, s.params);
        } catch (const std::exception& e) {
            LogListError(QStringLiteral("Строки списка не прочитаны"), e);
            error_ = DescriptionOf(e);
            return false;
        }
        CellFormat format(*rs, columns_, keyField_, modelColumns_);
        std::vector<QString> cells(static_cast<size_t>(modelColumns_));
        QString key;
        try {
            while (!rs->Eof()) {
                if (const auto k = format.NumericKey()) {
                    format.Read(key, cells.data());
                    row(*k, cells.data());
                }
                rs->MoveNext();
            }
        } catch (const std::exception& e) {
            LogListError(QStringLiteral("Строки списка не прочитаны"), e);
            error_ = DescriptionOf(e);
            CloseRecordset(rs);
            return false;
        }
        CloseRecordset(rs);
        return true;
    }

    std::unique_ptr<RowPass> ReadColumn(int column) override
    {
        if (column < 1 || column >= int(columns_.size())) {
            error_ = dao::ErrorDescription(dao::err::ItemNotFound);
            return nullptr;
        }
        if (!Current()) {
            error_ = dao::ErrorDescription(dao::err::ObjectClosed);
            return nullptr;
        }
        const QString field = columns_[size_t(column)].field;
        // The source without its order: the database reads the rows as they lie.
        std::unique_ptr<dao::Recordset> rs = OpenQuietly(
            {QStringLiteral("SELECT ") + Bracketed(keyField_) +
                 (field.isEmpty() ? QString() : QStringLiteral(", ") + Bracketed(field)) + QStringLiteral(" FROM (") +
                 unordered_.sql + QStringLiteral(") AS [ListSource]"),
             unordered_.params},
            &error_);
        if (!rs)
            return nullptr;
        return std::make_unique<StatementPass>(std::move(rs), !field.isEmpty(), CellFormat::IsCitizenship(field));
    }

    QString Error() const override { return error_; }

private:
    // Rows are read from the file the list was loaded from, while it is open.
    bool Current() const { return AppDatabase && AppDatabase == db_.lock() && AppDatabase->IsOpen(); }

    std::vector<ColumnDef> columns_;
    QString keyField_;
    ListStatement rows_;       // the narrowed statement, " WHERE [key] IN (...)" appended per block
    ListStatement unordered_;  // the source without its ORDER BY
    int modelColumns_;
    std::weak_ptr<dao::Database> db_;
    QString error_;  // of the last read that failed
};

bool PlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(\\[[^\\]]+\\]|\\w+)(\\.(\\[[^\\]]+\\]|\\w+))?$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re.match(name).hasMatch();
}

QString Unbracketed(QString name)
{
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

int ListFirstRows() { return FirstRows(); }
void SetListFirstRows(int rows) { FirstRows() = std::max(1, rows); }

namespace {

SourceParts SplitSource(const QString& sql);

}  // namespace

SourceParts SplitListSource(const QString& sql)
{
    // A window splits the same few statements again at every reload: each is split once.
    static std::mutex mutex;
    static std::unordered_map<QString, SourceParts> split;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = split.find(sql); it != split.end())
            return it->second;
    }
    SourceParts parts = SplitSource(sql);
    const std::lock_guard<std::mutex> lock(mutex);
    if (split.size() >= 64)
        split.clear();
    split.emplace(sql, parts);
    return parts;
}

namespace {

SourceParts SplitSource(const QString& sql)
{
    SourceParts parts;
    QString text = sql.trimmed();
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    auto wordAt = [&](int i, QLatin1String word) {
        if (i + word.size() > text.size() || text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        if (i > 0 && isWordChar(text[i - 1]))
            return false;
        return i + word.size() == text.size() || !isWordChar(text[i + word.size()]);
    };
    if (!wordAt(0, QLatin1String("SELECT")))
        return parts;
    int from = -1, order = -1, by = -1, depth = 0;
    bool other = false;  // a second statement or a compound select
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = text.indexOf(c, i + 1);
            if (end < 0)
                return parts;
            i = end;
        } else if (c == QLatin1Char('[')) {
            const int end = text.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return parts;
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && c == QLatin1Char(';')) {
            other = true;
        } else if (depth == 0 && isWordChar(c) && (i == 0 || !isWordChar(text[i - 1]))) {
            if (from < 0 && wordAt(i, QLatin1String("FROM")))
                from = i;
            else if (wordAt(i, QLatin1String("UNION")))
                other = true;
            else if (from >= 0 && (wordAt(i, QLatin1String("GROUP")) || wordAt(i, QLatin1String("HAVING"))))
                parts.grouped = true;
            else if (from >= 0 && wordAt(i, QLatin1String("ORDER"))) {
                int j = i + 5;
                while (j < text.size() && text[j].isSpace())
                    ++j;
                if (wordAt(j, QLatin1String("BY"))) {
                    order = i;
                    by = j + 2;
                }
            }
        }
    }
    if (from < 0 || other || depth != 0)
        return parts;
    parts.select = text.left(from).trimmed();
    parts.from = (order < 0 ? text.mid(from) : text.mid(from, order - from)).trimmed();
    parts.hasOrder = order >= 0;
    const QString head = parts.select.mid(6).trimmed();
    for (const char* w : {"DISTINCT", "DISTINCTROW", "TOP"})
        if (head.startsWith(QLatin1String(w), Qt::CaseInsensitive) &&
            (head.size() == int(strlen(w)) || !isWordChar(head[int(strlen(w))])))
            parts.distinct = true;
    if (!parts.hasOrder) {
        parts.plain = true;
        return parts;
    }
    // The select list may not be DISTINCT or TOP: a column added to it would change the rows.
    if (parts.distinct)
        return parts;
    bool plain = true;
    for (QString term : text.mid(by).split(QLatin1Char(','))) {
        term = term.trimmed();
        bool descending = false;
        const QStringList words = term.split(QRegularExpression(QStringLiteral("\\s+")));
        if (words.size() == 2 && (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ||
                                  words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0)) {
            descending = words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
            term = words[0];
        }
        if (!PlainName(term)) {
            plain = false;
        } else if (!term.contains(QLatin1Char('.'))) {
            // A bare name is a result alias before it is a field: an alias of that name makes
            // the term an expression.
            const QRegularExpression alias(QStringLiteral("\\bAS\\s+\\[?") +
                                               QRegularExpression::escape(Unbracketed(term)) + QStringLiteral("\\]?(\\W|$)"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::UseUnicodePropertiesOption);
            if (alias.match(parts.select).hasMatch())
                plain = false;
        }
        parts.orderTerms << term;
        parts.orderDescending.push_back(descending);
    }
    parts.plain = plain && !parts.orderTerms.isEmpty();
    return parts;
}

QString ListIdentity(const std::vector<ColumnDef>& columns, const QString& keyField, const ListStatement& statement,
                     const ListSort& sort);
QString KeyTable(const SourceParts& parts, const QString& keyField);

// Whether the database reads the rows of a statement in its order without sorting them first;
// asked once per statement and file.
bool ReadsInOrder(const QString& sql)
{
    static std::unordered_map<QString, bool> known;
    const QString key = AppDatabase->Name() + QLatin1Char('\n') + sql;
    if (const auto it = known.find(key); it != known.end())
        return it->second;
    bool inOrder = false;
    try {
        inOrder = AppDatabase->ReadsInOrder(sql);
    } catch (const std::exception& e) {
        // The list is then read with every key first.
        LogListError(QStringLiteral("План чтения списка не получен"), e);
        inOrder = false;
    }
    if (known.size() > 256)
        known.clear();
    known.emplace(key, inOrder);
    return inOrder;
}

// Whether a field of a table holds each value once: its counter, or the field of a primary or
// unique index of that field alone that holds whole numbers.
bool UniqueNumberField(const dao::TableDef& def, const QString& field)
{
    const dao::FieldDef* f = def.field(field);
    if (!f)
        return false;
    if (f->attributes & dao::dbAutoIncrField)
        return true;
    if (f->type != dao::dbLong && f->type != dao::dbInteger && f->type != dao::dbByte)
        return false;
    for (const dao::IndexDef& index : def.indexes) {
        QString fields = index.fields;
        if (fields.startsWith(QLatin1Char('+')) || fields.startsWith(QLatin1Char('-')))
            fields = fields.mid(1);
        if ((index.primary || index.unique) && fields.compare(f->name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The FROM of a count of the source's rows over the key's table (`table`, its first) alone, when
// the source gives each row of that table once and its rows are those of that table its WHERE
// keeps: the table alone, or with LEFT JOINs each on one field of the table joined that holds
// each value once (a join that neither adds nor removes rows), and a WHERE that names fields of
// the key's table only. Such a count needs neither DISTINCT nor the joins (the database would
// look up every joined row to count). nullopt for any other source.
std::optional<QString> KeyTableCountFrom(const SourceParts& parts, const QString& table)
{
    if (table.isEmpty())
        return std::nullopt;
    // The joins: brackets and parentheses only group them.
    static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption |
                                                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch w = where.match(parts.from);
    QString head = w.hasMatch() ? parts.from.left(w.capturedStart()) : parts.from;
    const QString condition = w.hasMatch() ? parts.from.mid(w.capturedStart()) : QString();
    head.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    static const QRegularExpression token(QStringLiteral("[\\w.]+|\\S"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList t;
    for (auto it = token.globalMatch(head); it.hasNext();)
        t << it.next().captured(0);
    auto is = [&t](int i, QLatin1String word) { return i < t.size() && t[i].compare(word, Qt::CaseInsensitive) == 0; };
    auto plain = [&t](int i) {
        static const QRegularExpression name(QStringLiteral("^\\w+$"), QRegularExpression::UseUnicodePropertiesOption);
        return i < t.size() && name.match(t[i]).hasMatch();
    };
    if (!is(0, QLatin1String("FROM")) || t.size() < 2 || t[1].compare(table, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QString base = table;
    int i = 2;
    if (is(i, QLatin1String("AS"))) {
        if (!plain(i + 1))
            return std::nullopt;
        base = t[i + 1];
        i += 2;
    } else if (plain(i) && !is(i, QLatin1String("LEFT"))) {
        base = t[i++];
    }
    std::vector<dao::FieldDef> joinedFields;
    while (i < t.size()) {
        if (!is(i, QLatin1String("LEFT")))
            return std::nullopt;
        ++i;
        if (is(i, QLatin1String("OUTER")))
            ++i;
        if (!is(i, QLatin1String("JOIN")) || !plain(i + 1))
            return std::nullopt;
        const QString joined = t[i + 1];
        QString alias = joined;
        i += 2;
        if (is(i, QLatin1String("AS"))) {
            if (!plain(i + 1))
                return std::nullopt;
            alias = t[i + 1];
            i += 2;
        } else if (plain(i) && !is(i, QLatin1String("ON"))) {
            alias = t[i++];
        }
        // ON <a.f> = <b.g>, one side a field of the table joined, the other of another table.
        if (!is(i, QLatin1String("ON")) || i + 3 >= t.size() || t[i + 2] != QLatin1String("="))
            return std::nullopt;
        const QString sides[2] = {t[i + 1], t[i + 3]};
        i += 4;
        int joinedSide = -1;
        for (int k = 0; k < 2; ++k) {
            const QStringList q = sides[k].split(QLatin1Char('.'));
            if (q.size() != 2)
                return std::nullopt;
            if (q[0].compare(alias, Qt::CaseInsensitive) == 0)
                joinedSide = joinedSide < 0 ? k : 2;
        }
        if (joinedSide < 0 || joinedSide > 1)
            return std::nullopt;
        try {
            const auto def = AppDatabase->GetTableDef(joined);
            if (!def || !UniqueNumberField(*def, sides[joinedSide].section(QLatin1Char('.'), 1)))
                return std::nullopt;
            joinedFields.insert(joinedFields.end(), def->fields.begin(), def->fields.end());
        } catch (const std::exception& e) {
            LogListError(QStringLiteral("Описание таблицы ") + joined + QStringLiteral(" не прочитано"), e);
            return std::nullopt;
        }
    }
    // The WHERE names fields of the key's table only: a name with a table names that table, a
    // bare name is no field of a table joined.
    static const QRegularExpression names(QStringLiteral("\"[^\"]*\"|'[^']*'|\\[([^\\]]*)\\](\\.\\[([^\\]]*)\\])?|([^\\W\\d]\\w*)(\\.(\\w+))?"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = names.globalMatch(condition); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1Char('"')) || m.captured(0).startsWith(QLatin1Char('\'')))
            continue;
        const bool bracketed = m.captured(0).startsWith(QLatin1Char('['));
        const QString first = bracketed ? m.captured(1) : m.captured(4);
        const bool qualified = bracketed ? m.capturedLength(2) > 0 : m.capturedLength(5) > 0;
        if (qualified) {
            if (first.compare(base, Qt::CaseInsensitive) != 0)
                return std::nullopt;
            continue;
        }
        for (const dao::FieldDef& f : joinedFields)
            if (f.name.compare(first, Qt::CaseInsensitive) == 0)
                return std::nullopt;
    }
    return QStringLiteral("FROM [") + table + QLatin1Char(']') +
           (base == table ? QString() : QStringLiteral(" AS [") + base + QLatin1Char(']')) + QLatin1Char(' ') + condition;
}

// The rows of a source as a list read by key has them, counted by the database: its keys, each
// once (a list whose keys repeat is read whole). FROM and WHERE alone give them when the source
// has no DISTINCT, TOP or GROUP BY and no bound value in its select list; asking for each key
// once also lets the database leave out the joins of other tables that the count does not need.
// A source whose rows are those of the key's table its WHERE keeps is counted on that table alone.
std::optional<int> CountRows(const SourceParts& parts, const QString& keyField, const dao::Params& params)
{
    if (parts.select.isEmpty() || parts.from.isEmpty() || parts.grouped || parts.distinct ||
        parts.select.contains(QLatin1Char('?')))
        return std::nullopt;
    try {
        const std::optional<QString> alone = KeyTableCountFrom(parts, KeyTable(parts, keyField));
        const QString sql = alone ? QStringLiteral("SELECT Count(*) AS n ") + *alone
                                  : QStringLiteral("SELECT Count(*) AS n FROM (SELECT DISTINCT ") + Bracketed(keyField) +
                                      QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource]");
        const auto n = AppDatabase->FirstRowValue(sql, QStringLiteral("n"), params);
        if (!n)
            return std::nullopt;
        return int(n->toLong());
    } catch (const std::exception& e) {
        // The list is then read with every key first.
        LogListError(QStringLiteral("Строки списка не сосчитаны"), e);
        return std::nullopt;
    }
}

QString WithoutSemicolons(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

// A source the database reads in its order: its first rows read with their cells (a short list
// is then read whole), then the count and the keys from the start, the rest of the keys read in
// that order as the list needs them.
bool LoadInOrder(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                 const ListStatement& statement, const ListStatement& narrowed, const SourceParts& parts,
                 const QString& keySql, int textColumn, bool textsFollowOrder, const ListSort& sort, bool sortFollows,
                 std::uint64_t writeMark)
{
    const int first = FirstRows();
    // 1. The first rows, one more telling whether there are others.
    const QString firstSql = QStringLiteral("SELECT TOP ") + QString::number(first + 1) + narrowed.sql.mid(6);
    if (!ReadsInOrder(firstSql))
        return false;
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(firstSql, dao::dbOpenSnapshot, narrowed.params);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Первые строки списка не прочитаны"), e);
        return false;
    }
    const int n = model.ColumnCount();
    CellFormat format(*rs, columns, keyField, n);
    RowTexts read;
    read.columns = n;
    // Room for a screen of rows; more grow it.
    read.ends.reserve(size_t(std::min(first + 1, 32)) * size_t(n));
    read.texts.reserve(qsizetype(std::min(first + 1, 32)) * n * 4);
    std::vector<qint64> numbers;
    std::vector<QString> keys;
    numbers.reserve(size_t(first) + 1);
    bool numericKeys = true;
    try {
        QString key;
        while (!rs->Eof()) {
            format.ReadRow(key, read.texts, read.ends);
            const auto k = format.NumericKey();
            numericKeys = numericKeys && k.has_value();
            numbers.push_back(k.value_or(0));
            keys.push_back(key);
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Первые строки списка не прочитаны"), e);
        return false;
    }
    CloseRecordset(rs);
    std::vector<QStringView> cells(static_cast<size_t>(n));
    if (read.Rows() <= first) {
        // A short list: these are its rows, in the sort's order already when the database
        // ordered them by the sorted column's texts.
        model.BeginLoad(read.Rows());
        for (int r = 0; r < read.Rows(); ++r) {
            read.Cells(r, cells.data());
            model.AppendRow(keys[size_t(r)], cells.data());
        }
        model.EndLoad();
        if (sortFollows && sort.column >= 2)
            model.TakeAsSortedBy(sort.column, sort.descending, sort.keyKind);
        else
            ApplySort(model, sort);
        return true;
    }
    if (!numericKeys)
        return false;
    // 2. The count, and the keys in the source's order from the start.
    const std::optional<int> count = CountRows(parts, keyField, statement.params);
    if (!count)
        return false;
    std::unique_ptr<dao::Recordset> walk = OpenQuietly({keySql, statement.params});
    if (!walk)
        return false;
    const QString textField = textColumn > 0 ? columns[size_t(textColumn)].field : QString();
    auto rest = std::make_unique<StatementPass>(std::move(walk), !textField.isEmpty(), CellFormat::IsCitizenship(textField));
    LazyList list;
    list.rows = *count;
    list.textColumn = textColumn;
    list.textsOrder = textsFollowOrder ? 1 : 0;
    // Room for every key at once: memory that grows is touched again and again.
    list.keys.reserve(size_t(*count));
    list.texts.Reserve(size_t(*count), size_t(*count) * 16);
    while (int(list.keys.size()) < first && rest->Next(first - int(list.keys.size()), list.keys, list.texts)) {
    }
    if (rest->Failed())
        return false;
    list.rest = std::move(rest);
    // The rows read first are the first screen, when the keys came in the same order.
    bool same = list.keys.size() <= numbers.size();
    for (size_t r = 0; same && r < list.keys.size(); ++r)
        same = list.keys[r] == numbers[r];
    if (same) {
        list.firstRows.reserve(numbers.size());
        for (int r = 0; r < read.Rows(); ++r) {
            read.Cells(r, cells.data());
            std::vector<QString> texts;
            texts.reserve(cells.size());
            for (const QStringView c : cells)
                texts.push_back(c.toString());
            list.firstRows.emplace_back(numbers[size_t(r)], std::move(texts));
        }
    }
    // Rows are read back by key through the source without its order.
    const QString unordered = parts.select.isEmpty() ? WithoutSemicolons(statement.sql) : parts.select + QLatin1Char(' ') + parts.from;
    const QString head = narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7);
    list.source = std::make_shared<UpperRowSource>(columns, keyField,
                                                   ListStatement{head + unordered + QStringLiteral(") AS [ListSource]"), narrowed.params},
                                                   ListStatement{unordered, statement.params}, model.ColumnCount());
    if (sortFollows && sort.column >= 2) {
        list.sortColumn = sort.column;
        list.sortDescending = sort.descending;
        list.sortKind = sort.keyKind;
    }
    list.whole = [columns, keyField, statement, sort](ListModel& m) { LoadWhole(m, columns, keyField, statement, sort); };
    list.identity = ListIdentity(columns, keyField, statement, sort);
    list.writeMark = writeMark;
    model.BeginLazy(std::move(list));
    if (sort.column >= 2) {
        if (sortFollows)
            emit model.sortedBy(sort.column - 1, sort.descending);
        else {
            // Another order: every key and the column's texts read, then sorted.
            model.SortByColumn(sort.column, sort.descending, sort.keyKind);
            model.FinishLoading();
        }
    }
    return true;
}

// Any other source: every key read with the values of its ORDER BY (the database only reads the
// rows; the program orders them) and put in the list's order before the list is shown.
bool LoadByKeyPass(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListStatement& narrowed, const SourceParts& parts,
                   int textColumn, const ListSort& sort)
{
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
    if (!numericKeys || int(pass.keys.size()) <= FirstRows())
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

}  // namespace

namespace {

// What a list is read from: its statement with the values bound, its key, columns and sort.
QString ListIdentity(const std::vector<ColumnDef>& columns, const QString& keyField, const ListStatement& statement,
                     const ListSort& sort)
{
    QString id = keyField + QLatin1Char('\n') + statement.sql + QLatin1Char('\n');
    for (const dao::FieldValue& v : statement.params)
        id += QString::number(int(v.type())) + QLatin1Char(':') + v.toString() + QLatin1Char('\x1f');
    id += QStringLiteral("\n%1 %2 %3\n").arg(sort.column).arg(int(sort.descending)).arg(sort.keyKind);
    for (const ColumnDef& c : columns)
        id += c.field + QLatin1Char('\x1f');
    return id;
}

// The table whose rows the list's keys name: the first of its FROM, when the key is that table's
// counter (the rowid that the database's writes name).
QString KeyTable(const SourceParts& parts, const QString& keyField)
{
    static const QRegularExpression first(QStringLiteral("^FROM[\\s(]*\\[?(\\w+)\\]?"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = first.match(parts.from);
    if (!m.hasMatch())
        return QString();
    const QString table = m.captured(1);
    try {
        const auto def = AppDatabase->GetTableDef(table);
        if (!def)
            return QString();
        for (const dao::FieldDef& f : def->fields)
            if (f.name.compare(keyField, Qt::CaseInsensitive) == 0 && (f.attributes & dao::dbAutoIncrField))
                return def->name;
    } catch (const std::exception& e) {
        // The list is then read again whole.
        LogListError(QStringLiteral("Описание таблицы ") + table + QStringLiteral(" не прочитано"), e);
    }
    return QString();
}

// The database's order of two values of an ORDER BY term, as the key pass compares them: Null
// first, then numbers by value, then texts in the RUNOCASE order (dates as their stored text).
int CompareTermValues(const dao::FieldValue& a, const dao::FieldValue& b)
{
    auto kind = [](const dao::FieldValue& v) { return v.isNull() || v.isEmpty() ? 0 : (v.isNumeric() ? 1 : 2); };
    auto text = [](const dao::FieldValue& v) {
        if (!v.isDate())
            return v.toString();
        const QDateTime dt = v.toDateTime();
        const QTime t = dt.time();
        return t.isValid() && t != QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                               : dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    };
    const int ka = kind(a), kb = kind(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka == 1) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ka == 2) {
        const QString x = text(a), y = text(b);
        return x == y ? 0 : dao::CompareText(x, y);
    }
    return 0;
}

// A row's place in the source's order: the values of its ORDER BY terms, then its key.
struct RowOrder {
    std::vector<dao::FieldValue> terms;
    qint64 key = 0;
};

// <0 when row a comes before row b in the source's order.
int CompareRowOrder(const RowOrder& a, const RowOrder& b, const std::vector<bool>& descending)
{
    for (size_t t = 0; t < a.terms.size() && t < b.terms.size(); ++t) {
        const int c = CompareTermValues(a.terms[t], b.terms[t]);
        if (c != 0)
            return descending[t] ? -c : c;
    }
    return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
}

// The values of the ORDER BY terms of rows of the source, by key; the keys that have no row are
// left out. False when they cannot be read.
bool ReadRowOrder(const SourceParts& parts, const QString& keyField, const dao::Params& params,
                  const std::vector<qint64>& keys, std::unordered_map<qint64, RowOrder>& out)
{
    if (keys.empty())
        return true;
    QString select = parts.select;
    QString fields = Bracketed(keyField);
    for (int t = 0; t < parts.orderTerms.size(); ++t) {
        select += QStringLiteral(", ") + parts.orderTerms[t] + QStringLiteral(" AS [ListOrder") + QString::number(t) +
                  QLatin1Char(']');
        fields += QStringLiteral(", [ListOrder") + QString::number(t) + QLatin1Char(']');
    }
    // The keys are bound, a statement for each size of block (the last key repeated).
    size_t bucket = 16;
    while (bucket < keys.size())
        bucket *= 4;
    QString marks;
    for (size_t i = 0; i < bucket; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    dao::Params bound = params;
    for (size_t i = 0; i < bucket; ++i)
        bound.emplace_back(keys[std::min(i, keys.size() - 1)]);
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM (") + select +
                                            QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource] WHERE ") +
                                            Bracketed(keyField) + QStringLiteral(" IN (") + marks + QLatin1Char(')'),
                                        dao::dbOpenSnapshot, bound);
        for (; !rs->Eof(); rs->MoveNext()) {
            RowOrder row;
            const dao::FieldValue k = rs->Fields(0).Value();
            if (k.type() != dao::ValueType::Long && k.type() != dao::ValueType::Integer)
                return false;
            row.key = k.toLong();
            for (int t = 0; t < parts.orderTerms.size(); ++t)
                row.terms.push_back(rs->Fields(1 + t).Value());
            out[row.key] = std::move(row);
        }
    } catch (const std::exception& e) {
        // The list is then read again whole.
        LogListError(QStringLiteral("Порядок строк списка не прочитан"), e);
        return false;
    }
    return true;
}

// A list read again from the same source after writes to rows of its own table only: those rows
// leave the list and, when the source still has them, come back where its order puts them. No
// other row is read. False when the list must be read again whole.
bool RefreshWrittenRows(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                        const ListStatement& statement, const ListSort& sort)
{
    // Only a list read lazily keeps what it was read from.
    std::uint64_t mark = 0;
    if (!model.IsLazy() || !model.CanRefresh(ListIdentity(columns, keyField, statement, sort), mark))
        return false;
    const SourceParts parts = SplitListSource(statement.sql);
    // The source's order must be known term by term (or be none).
    if (parts.select.isEmpty() || parts.grouped || parts.distinct || (parts.hasOrder && !parts.plain))
        return false;
    const QString table = KeyTable(parts, keyField);
    if (table.isEmpty())
        return false;
    const std::uint64_t now = AppDatabase->WriteMark();
    bool others = false;
    const auto written = AppDatabase->RowsWrittenSince(mark, table, &others);
    // Rows of other tables may show in this list's cells (a joined name): the list is read again.
    if (!written || others || written->size() > 256)
        return false;
    if (written->empty()) {
        model.SetWriteMark(now);
        return true;
    }
    const std::vector<qint64> changed(written->begin(), written->end());
    // The rows as the source has them now.
    std::unordered_map<qint64, RowOrder> order;
    if (!ReadRowOrder(parts, keyField, statement.params, changed, order))
        return false;
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    const QString head = narrowed.sql.left(narrowed.sql.indexOf(QStringLiteral(" FROM (")) + 7);
    UpperRowSource rows(columns, keyField,
                        {head + parts.select + QLatin1Char(' ') + parts.from + QStringLiteral(") AS [ListSource]"),
                         narrowed.params},
                        {parts.select + QLatin1Char(' ') + parts.from, statement.params}, model.ColumnCount());
    const int n = model.ColumnCount();
    std::unordered_map<qint64, std::vector<QString>> cells;
    if (!rows.FetchRows(changed, [&cells, n](qint64 k, const QString* c) { cells[k] = std::vector<QString>(c, c + n); }))
        return false;
    // Every row written leaves the list; those the source still has come back in its order.
    model.RemoveKeys(changed);
    for (qint64 k : changed) {
        const auto target = order.find(k);
        const auto row = cells.find(k);
        if (target == order.end() || row == cells.end())
            continue;
        // Its place, found by parts: a few rows between the bounds read at a time.
        int lo = 0, hi = model.Count();
        while (lo < hi) {
            const int span = hi - lo;
            const int probes = std::min(span, 64);
            std::vector<int> at;
            std::vector<qint64> keys;
            for (int i = 0; i < probes; ++i) {
                at.push_back(span <= 64 ? lo + i : lo + int(qint64(span) * (i + 1) / (probes + 1)));
                keys.push_back(model.KeyAt(at.back()));
            }
            std::unordered_map<qint64, RowOrder> values;
            if (!ReadRowOrder(parts, keyField, statement.params, keys, values) || values.size() != keys.size()) {
                // Rows shown that the source no longer gives: the list is read again.
                return false;
            }
            // The first probe that comes after the row bounds it from above.
            int after = probes;
            for (int i = 0; i < probes && after == probes; ++i)
                if (CompareRowOrder(values[keys[size_t(i)]], target->second, parts.orderDescending) > 0)
                    after = i;
            if (span <= 64) {
                lo = hi = lo + after;
                break;
            }
            const int newLo = after == 0 ? lo : at[size_t(after - 1)] + 1;
            hi = after == probes ? hi : at[size_t(after)];
            lo = newLo;
        }
        model.InsertRow(lo, k, row->second.data());
    }
    model.SetWriteMark(now);
    return true;
}

}  // namespace

bool LoadUpperList(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement, const ListSort& sort)
{
    // Each way of loading resets the model once.
    if (statement.sql.trimmed().isEmpty() || !AppDatabase) {
        model.Clear();
        return false;
    }
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    // A source the list cannot read by key is read whole.
    if (narrowed.sql == statement.sql || keyField.isEmpty() || !PlainFieldName(keyField))
        return LoadWhole(model, columns, keyField, statement, sort);
    // The same list read again after rows of its table were written: those rows only.
    if (RefreshWrittenRows(model, columns, keyField, statement, sort))
        return true;
    // Writes from here on are looked at when the list is read again.
    const std::uint64_t writeMark = AppDatabase->WriteMark();
    const SourceParts parts = SplitListSource(statement.sql);
    const bool bySort = sort.column >= 2 && sort.column - 1 < int(columns.size()) && sort.keyKind >= 0 &&
                        sort.keyKind <= 3;
    // The texts the list holds for type-ahead: those of the column it is sorted by, else of its
    // first column.
    const int textColumn = bySort ? sort.column - 1 : (columns.size() > 1 ? 1 : 0);
    const QString textField = textColumn > 0 ? columns[size_t(textColumn)].field : QString();
    const bool firstTermIsText = parts.plain && !parts.orderTerms.isEmpty() && !parts.orderDescending.front() &&
                                 !textField.isEmpty() &&
                                 Unbracketed(parts.orderTerms.front().section(QLatin1Char('.'), -1))
                                         .compare(textField, Qt::CaseInsensitive) == 0;
    // The list's sort is the source's order when it sorts by the source's first term's texts.
    const bool sortFollows = !bySort || (firstTermIsText && !sort.descending && sort.keyKind == SortText);

    // 1. The database gives the source's order from an index: the first screen at once.
    const QString keySql = QStringLiteral("SELECT ") + Bracketed(keyField) +
                           (textField.isEmpty() ? QString() : QStringLiteral(", ") + Bracketed(textField)) +
                           QStringLiteral(" FROM (") + WithoutSemicolons(statement.sql) + QStringLiteral(") AS [ListSource]");
    if (ReadsInOrder(keySql) && LoadInOrder(model, columns, keyField, statement, narrowed, parts, keySql, textColumn,
                                            firstTermIsText, sort, sortFollows, writeMark))
        return true;
    // 2. Otherwise every key first.
    return LoadByKeyPass(model, columns, keyField, statement, narrowed, parts, textColumn, sort);
}

std::optional<ListStatement> DetailStatement(int kind, int family, int id, QString* keyField)
{
    // The id is bound: the statement's text is the same for every row of the upper list, read
    // once and kept by the database.
    if (kind == 0) {
        const int gradeFamily = family == 0 ? 0 : family - 1;
        const QString docTest = family == 0 ? QStringLiteral("(VidDokum=0 or VidDokum is Null)")
                                            : QStringLiteral("VidDokum=") + QString::number(gradeFamily);
        if (keyField)
            *keyField = QStringLiteral("ide");
        // The student's grade rows, each with its discipline, grade and institution when it has
        // them (outer joins from EXAM, so that the database reads them by the student's index);
        // rows of equal SORT in the order they were written.
        return ListStatement{
            QStringLiteral(
                "SELECT SPPRED.NAIM AS NAIMD, EXAM.NAIM AS NAIMN, SPBALL.NAIM AS NAIMOC, EXAM.IDE, EXAM.CH AS CH, "
                "SPUCH.NAIM AS IDZN,  iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", iif(OcPO=2,\"Курсовая "
                "работа (проект)\",iif (OcPO=3,\"Практика\",iif(OcPO=4,\"Экзамен\",iif(OcPO=5,\"Выпускная "
                "квалификационная работа\",\"Дисциплина\")))))  as kurs, iif(IzCHOr>0,\"Да\",\"Нет\") as drVuZ FROM "
                "((EXAM LEFT JOIN SPBALL ON SPBALL.IDB = EXAM.IDB) LEFT JOIN SPPRED ON SPPRED.IDD = EXAM.IDD) LEFT "
                "JOIN SPUCH ON EXAM.IDZ = SPUCH.IDZ WHERE ((EXAM.ID)=?) and ") +
                docTest + QStringLiteral(" ORDER BY EXAM.SORT, EXAM.IDE;"),
            {dao::FieldValue(id)}};
    }
    if (kind == 21) {
        if (keyField)
            *keyField = QStringLiteral("idbl");
        return ListStatement{QStringLiteral("SELECT *,iif(status=0,\"Не выдан\",iif(status=1,\"Выдан\",\"Списан\")) as st "
                                            "FROM BLANK  WHERE IDBD=? ;"),
                             {dao::FieldValue(id)}};
    }
    return std::nullopt;
}

bool LoadDetailRows(ListModel& model, const std::vector<ColumnDef>& columns, int kind, int family, int id)
{
    model.Clear();
    if (id == 0 || !AppDatabase)
        return false;
    QString keyField;
    const auto statement = DetailStatement(kind, family, id, &keyField);
    if (!statement)
        return false;
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(statement->sql, dao::dbOpenForwardOnly, statement->params);
    } catch (const std::exception& e) {
        // An empty list, and the user told why.
        LogListError(QStringLiteral("Нижний список не открыт"), e);
        model.NoteReadFailure(QStringLiteral("Не удалось прочитать строки выбранной записи: ") + DescriptionOf(e));
        return false;
    }
    const int last = int(columns.size()) - 1;
    std::vector<int> fieldIndex(columns.size(), -1);
    for (int i = 1; i <= last; ++i)
        if (auto f = rs->FieldIndex(columns[size_t(i)].field))
            fieldIndex[size_t(i)] = *f;
    const auto keyIndex = rs->FieldIndex(keyField);
    // The rows are read once, as they come: the model grows with them.
    model.BeginLoad();
    const int filled = std::min(model.ColumnCount() - 1, last);
    std::vector<QString> row(size_t(model.ColumnCount()));
    QString* cells = row.data();
    try {
        QString key;
        while (!rs->Eof()) {
            RowKey(*rs, keyIndex, key);
            for (auto& c : row)
                c.clear();
            for (int i = 1; i <= filled; ++i)
                if (fieldIndex[size_t(i)] >= 0)
                    cells[i] = CellText(rs->Fields(fieldIndex[size_t(i)]).Value());
            model.AppendRow(key, cells);
            rs->MoveNext();
        }
    } catch (const std::exception& e) {
        // The rows read so far stay, and the user is told.
        LogListError(QStringLiteral("Нижний список прочитан не до конца"), e);
        model.NoteReadFailure(ReadInPartMessage(DescriptionOf(e)));
    }
    model.EndLoad();
    CloseRecordset(rs);
    return true;
}

}  // namespace refbook
