#include "refbook/list_loading.h"

#include "data/app_database.h"
#include "platform/dao/jet_text.h"
#include "refbook/list_model.h"
#include "refbook/value_lists.h"

#include <QStringList>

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
    ListStatement s = source;
    if (hasFilterList)
        s.sql.replace(QStringLiteral("@id@"), group ? QString::number(*group) : QStringLiteral("0"));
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
    if (fields.isEmpty())
        return source;
    QString list;
    for (const QString& f : fields) {
        if (!PlainFieldName(f))
            return source;
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        list += QLatin1Char('[') + f + QLatin1Char(']');
    }
    return {QStringLiteral("SELECT ") + list + QStringLiteral(" FROM (") + inner + QStringLiteral(") AS [ListSource]"),
            source.params};
}

QString CellText(const dao::FieldValue& value)
{
    QString t;
    if (PlainDateText(value, t))
        return t;
    t = value.toString();
    if (t.contains(QLatin1Char('\r')))
        t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return t;
}

bool LoadUpperList(ListModel& model, const std::vector<ColumnDef>& columns, const QString& keyField,
                   const ListStatement& statement)
{
    model.Clear();
    if (statement.sql.trimmed().isEmpty() || !AppDatabase)
        return false;
    std::unique_ptr<dao::Recordset> rs;
    // Only the fields the list shows; the source itself when the narrowed statement does not open.
    const ListStatement narrowed = UpperListStatement(statement, columns, keyField);
    if (narrowed.sql != statement.sql) {
        try {
            rs = AppDatabase->OpenRecordset(narrowed.sql, dao::dbOpenForwardOnly, narrowed.params);
        } catch (const std::exception&) {
            rs.reset();
        }
    }
    if (!rs) {
        try {
            rs = AppDatabase->OpenRecordset(statement.sql, dao::dbOpenForwardOnly, statement.params);
        } catch (const std::exception&) {
            return false;
        }
    }
    const int last = int(columns.size()) - 1;
    const int n = model.ColumnCount();
    // Field positions once, not per row.
    std::vector<int> fieldIndex(columns.size(), -1);
    std::vector<bool> isCitizenship(columns.size(), false);
    for (int i = 1; i <= last; ++i) {
        if (columns[size_t(i)].field.isEmpty())
            continue;
        if (auto f = rs->FieldIndex(columns[size_t(i)].field))
            fieldIndex[size_t(i)] = *f;
        isCitizenship[size_t(i)] = columns[size_t(i)].field.compare(QStringLiteral("gragd"), Qt::CaseInsensitive) == 0;
    }
    const auto keyIndex = rs->FieldIndex(keyField);
    QStringList countries;
    for (bool c : isCitizenship)
        if (c) {
            countries = GetCountryCodes().split(kListSeparator);
            break;
        }

    // The rows are read once, as they come: the model grows with them.
    model.BeginLoad();
    const int filled = std::min(n - 1, last);
    std::vector<QString> row(static_cast<size_t>(n));
    QString* cells = row.data();
    QString key;
    try {
        while (!rs->Eof()) {
            RowKey(*rs, keyIndex, key);
            for (int i = 1; i < n; ++i)
                cells[i].clear();
            for (int i = 1; i <= filled; ++i) {
                const int f = fieldIndex[size_t(i)];
                if (f < 0)
                    continue;
                const dao::FieldValue v = rs->Fields(f).Value();
                if (v.isNull())
                    continue;
                if (isCitizenship[size_t(i)]) {
                    const double pos = dao::VbVal(QStringLiteral("0") + v.toString());
                    if (pos >= 1 && pos <= countries.size())
                        cells[i] = countries.at(int(pos) - 1);
                } else {
                    cells[i] = CellText(v);
                }
            }
            for (int i = 1; i < n; ++i)
                if (cells[i].isEmpty())
                    cells[i] = kBlank;
            model.AppendRow(key, cells);
            rs->MoveNext();
        }
    } catch (const std::exception&) {
        // The rows read so far stay.
    }
    model.EndLoad();
    CloseRecordset(rs);
    return true;
}

std::optional<ListStatement> DetailStatement(int kind, int family, int id, QString* keyField)
{
    if (kind == 0) {
        const int gradeFamily = family == 0 ? 0 : family - 1;
        const QString docTest = family == 0 ? QStringLiteral("(VidDokum=0 or VidDokum is Null)")
                                            : QStringLiteral("VidDokum=") + QString::number(gradeFamily);
        if (keyField)
            *keyField = QStringLiteral("ide");
        return ListStatement{
            QStringLiteral(
                "SELECT SPPRED.NAIM AS NAIMD, EXAM.NAIM AS NAIMN, SPBALL.NAIM AS NAIMOC, EXAM.IDE, EXAM.CH AS CH, "
                "SPUCH.NAIM AS IDZN,  iif(isnotpred, \"Заголовок раздела (Бөлім тақырып)\", iif(OcPO=2,\"Курсовая "
                "работа (проект)\",iif (OcPO=3,\"Практика\",iif(OcPO=4,\"Экзамен\",iif(OcPO=5,\"Выпускная "
                "квалификационная работа\",\"Дисциплина\")))))  as kurs, iif(IzCHOr>0,\"Да\",\"Нет\") as drVuZ FROM "
                "(SPPRED RIGHT JOIN (SPBALL RIGHT JOIN EXAM ON SPBALL.IDB = EXAM.IDB) ON SPPRED.IDD = EXAM.IDD) LEFT "
                "JOIN SPUCH ON EXAM.IDZ = SPUCH.IDZ WHERE ((EXAM.ID)=") +
                QString::number(id) + QStringLiteral(") and ") + docTest + QStringLiteral(" ORDER BY EXAM.SORT;"),
            {}};
    }
    if (kind == 21) {
        if (keyField)
            *keyField = QStringLiteral("idbl");
        return ListStatement{QStringLiteral("SELECT *,iif(status=0,\"Не выдан\",iif(status=1,\"Выдан\",\"Списан\")) as st "
                                            "FROM BLANK  WHERE IDBD=") +
                                 QString::number(id) + QStringLiteral(" ;"),
                             {}};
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
    } catch (const std::exception&) {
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
    } catch (const std::exception&) {
    }
    model.EndLoad();
    CloseRecordset(rs);
    return true;
}

}  // namespace refbook
