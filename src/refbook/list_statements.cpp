#include "refbook/list_statements.h"

#include "data/app_database.h"
#include "platform/dao/column_origins.h"
#include "refbook/list_cells.h"

#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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


}  // namespace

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


QString Bracketed(const QString& field) { return QLatin1Char('[') + field + QLatin1Char(']'); }

QString Unbracketed(QString name)
{
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString WithoutSemicolons(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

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
    const QString inner = WithoutSemicolons(source.sql);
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

// ---- The parts of a source ---------------------------------------------------------------------

namespace {

bool PlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(\\[[^\\]]+\\]|\\w+)(\\.(\\[[^\\]]+\\]|\\w+))?$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re.match(name).hasMatch();
}

SourceParts SplitSource(const QString& sql)
{
    SourceParts parts;
    const QString text = WithoutSemicolons(sql);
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
        // A bare name may still be a result's alias: SplitListSource asks SQLite.
        if (!PlainName(term))
            plain = false;
        parts.orderTerms << term;
        parts.orderDescending.push_back(descending);
    }
    parts.plain = plain && !parts.orderTerms.isEmpty();
    return parts;
}

using ResultColumns = std::vector<dao::ResultColumn>;

// The columns of a source's result (its select list over its FROM and WHERE) as SQLite describes
// them, asked once per statement and file; nullptr when the statement does not prepare. A failure
// is not kept (the file may be mended meanwhile) and is logged once until the statement prepares
// again: the list's own read tells the user.
std::shared_ptr<const ResultColumns> SourceColumns(const SourceParts& parts)
{
    if (parts.select.isEmpty() || !AppDatabase)
        return nullptr;
    const QString sql = parts.select + QLatin1Char(' ') + parts.from;
    const QString key = AppDatabase->Name() + QLatin1Char('\n') + sql;
    static std::mutex mutex;
    static std::unordered_map<QString, std::shared_ptr<const ResultColumns>> known;
    static std::unordered_set<QString> failed;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
    }
    std::shared_ptr<const ResultColumns> columns;
    try {
        columns = std::make_shared<const ResultColumns>(AppDatabase->ResultColumns(sql));
    } catch (const std::exception& e) {
        // The list is then read over its whole statement, in the order the database gives.
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (failed.size() >= 64)
                failed.clear();
            first = failed.insert(key).second;
        }
        if (first)
            LogListError(QStringLiteral("Столбцы списка не описаны"), e);
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    failed.erase(key);
    if (known.size() >= 64)
        known.clear();
    known.emplace(key, columns);
    return columns;
}

}  // namespace

std::optional<dao::ResultColumn> SourceColumn(const SourceParts& parts, const QString& name)
{
    const std::shared_ptr<const ResultColumns> columns = SourceColumns(parts);
    if (!columns)
        return std::nullopt;
    const dao::ResultColumn* c = dao::FindResultColumn(*columns, name);
    if (!c)
        return std::nullopt;
    return *c;
}

SourceParts SplitListSource(const QString& sql)
{
    // A window splits the same few statements again at every reload: each is split once.
    static std::mutex mutex;
    static std::unordered_map<QString, SourceParts> split;
    SourceParts parts;
    bool found = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto it = split.find(sql); it != split.end()) {
            parts = it->second;
            found = true;
        }
    }
    if (!found) {
        parts = SplitSource(sql);
        const std::lock_guard<std::mutex> lock(mutex);
        if (split.size() >= 64)
            split.clear();
        split.emplace(sql, parts);
    }
    // A bare name in the ORDER BY is a result's name before it is a field: a result of that
    // name that is an expression or another column makes the term an expression. SQLite says
    // which column a result is; a source it cannot describe is ordered by the database itself.
    if (parts.plain && parts.hasOrder) {
        const std::shared_ptr<const ResultColumns> columns = SourceColumns(parts);
        for (const QString& term : parts.orderTerms) {
            if (term.contains(QLatin1Char('.')))
                continue;
            const dao::ResultColumn* c = columns ? dao::FindResultColumn(*columns, term) : nullptr;
            if (!columns || (c && !c->IsTableColumn())) {
                parts.plain = false;
                break;
            }
        }
    }
    return parts;
}

// ---- What the loader asks of a source -----------------------------------------------------------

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

// The table whose rows the list's keys name: the table SQLite reads the key's result column
// from, when that column is the table's counter under its own name (the rowid that the
// database's writes name).
QString KeyTable(const SourceParts& parts, const QString& keyField)
{
    const std::optional<dao::ResultColumn> key = SourceColumn(parts, keyField);
    if (!key || key->table.isEmpty() || !key->IsTableColumn())
        return QString();
    try {
        const auto def = AppDatabase->GetTableDef(key->table);
        if (!def)
            return QString();
        if (const dao::FieldDef* f = def->field(key->origin); f && (f->attributes & dao::dbAutoIncrField))
            return def->name;
    } catch (const std::exception& e) {
        // The list is then read again whole.
        LogListError(QStringLiteral("Описание таблицы ") + key->table + QStringLiteral(" не прочитано"), e);
    }
    return QString();
}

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

namespace {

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

}  // namespace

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
    // SQLite tells which table and column each result reads, not how the FROM joins its tables
    // nor which tables the WHERE's names read: those are read from the text here.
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

QString KeysInOrderSql(const SourceParts& parts, const QString& sql, const QString& keyField, const QString& textField)
{
    const QString whole = QStringLiteral("SELECT ") + Bracketed(keyField) +
                          (textField.isEmpty() ? QString() : QStringLiteral(", ") + Bracketed(textField)) +
                          QStringLiteral(" FROM (") + WithoutSemicolons(sql) + QStringLiteral(") AS [ListSource]");
    // The select list may bind no value (its values come before those of the WHERE).
    if (parts.select.isEmpty() || parts.grouped || parts.distinct || !parts.plain || parts.select.contains(QLatin1Char('?')))
        return whole;
    const QString table = KeyTable(parts, keyField);
    const std::optional<QString> from = KeyTableCountFrom(parts, table);
    if (!from)
        return whole;
    std::optional<dao::TableDef> def;
    try {
        def = AppDatabase->GetTableDef(table);
    } catch (const std::exception& e) {
        LogListError(QStringLiteral("Описание таблицы ") + table + QStringLiteral(" не прочитано"), e);
        return whole;
    }
    // The alias the FROM gives the table, or its name.
    static const QRegularExpression named(QStringLiteral("^FROM \\[[^\\]]+\\]( AS \\[([^\\]]+)\\])?"));
    const QRegularExpressionMatch m = named.match(*from);
    const QString base = m.capturedLength(2) > 0 ? m.captured(2) : table;
    // A field of the table's own, not a result of the select list of that name that is an
    // expression or another table's column.
    auto ownField = [&](const QString& name) {
        if (!def || !def->field(name))
            return false;
        const std::optional<dao::ResultColumn> c = SourceColumn(parts, name);
        return !c || (c->IsTableColumn() && c->table.compare(def->name, Qt::CaseInsensitive) == 0);
    };
    if (!textField.isEmpty() && !ownField(textField))
        return whole;
    QString order;
    for (int t = 0; t < parts.orderTerms.size(); ++t) {
        const QString term = parts.orderTerms[t];
        const QString qualifier = term.contains(QLatin1Char('.')) ? Unbracketed(term.section(QLatin1Char('.'), 0, 0)) : QString();
        const QString field = Unbracketed(term.section(QLatin1Char('.'), -1));
        if (qualifier.isEmpty() ? !ownField(field)
                                : qualifier.compare(base, Qt::CaseInsensitive) != 0 || !def || !def->field(field))
            return whole;
        order += (t == 0 ? QStringLiteral(" ORDER BY ") : QStringLiteral(", ")) + Bracketed(base) + QLatin1Char('.') +
                 Bracketed(field) + (parts.orderDescending[size_t(t)] ? QStringLiteral(" DESC") : QString());
    }
    return QStringLiteral("SELECT ") + Bracketed(base) + QLatin1Char('.') + Bracketed(keyField) +
           (textField.isEmpty() ? QString() : QStringLiteral(", ") + Bracketed(base) + QLatin1Char('.') + Bracketed(textField)) +
           QLatin1Char(' ') + *from + order;
}

// ---- The lower list ---------------------------------------------------------------------------------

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
}  // namespace refbook
