#include "print/placeholders.h"

#include "data/schema.h"
#include "print/output.h"

#include <stdexcept>

namespace print {

namespace {

const QString kKz = QStringLiteral("_КЗ");

// The row placeholders without braces; each also has its "_КЗ" twin.
const QStringList& RowNames()
{
    static const QStringList names = {QStringLiteral("№"), QStringLiteral("ДИСЦИПЛИНА"), QStringLiteral("ЧАСЫ"),
                                      QStringLiteral("ОЦЕНКА"), QStringLiteral("БАЛЛ")};
    return names;
}

const QStringList& Formats()
{
    static const QStringList formats = {QString(), QStringLiteral("ДД"), QStringLiteral("ГГГГ"),
                                        QStringLiteral("месяц"), QStringLiteral("ай")};
    return formats;
}

QString MonthRu(int month)
{
    static const char* const names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                        "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

QString MonthKz(int month)
{
    static const char* const names[] = {"қаңтар", "ақпан", "наурыз",   "сәуір", "мамыр",  "маусым",
                                        "шілде",  "тамыз", "қыркүйек", "қазан", "қараша", "желтоқсан"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

// A table's row read into fields under prefix + "." + column; the schema's columns are there even
// when the row is missing (as Null).
void ReadRow(dao::Database& db, std::map<QString, dao::FieldValue>& fields, const QString& table,
             const QString& prefix, const QString& sql, const dao::Params& params)
{
    for (const schema::Column& c : schema::AllColumns(table)) {
        fields[prefix + QLatin1Char('.') + c.name] = dao::FieldValue::Null();
        if (c.twin)
            fields[prefix + QLatin1Char('.') + c.twinName()] = dao::FieldValue::Null();
    }
    auto rs = db.OpenRecordset(sql, dao::dbOpenSnapshot, params);
    if (rs->Eof())
        return;
    for (int i = 0; i < rs->FieldCount(); ++i) {
        auto f = rs->Fields(i);
        // Keep the schema's spelling of the name when the table reports it otherwise.
        QString name = prefix + QLatin1Char('.') + f.Name();
        for (const auto& [known, value] : fields)
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                name = known;
                break;
            }
        fields[name] = f.Value();
    }
}

void ReadById(dao::Database& db, std::map<QString, dao::FieldValue>& fields, const QString& table,
              const QString& prefix, const QString& key, const dao::FieldValue& id)
{
    ReadRow(db, fields, table, prefix,
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key),
            {id.isNull() || id.isEmpty() ? dao::FieldValue(0) : dao::FieldValue(id.toLong())});
}

QString Text(const std::map<QString, dao::FieldValue>& f, const QString& name)
{
    auto it = f.find(name);
    return it == f.end() ? QString() : it->second.toString().trimmed();
}

dao::FieldValue Value(const std::map<QString, dao::FieldValue>& f, const QString& name)
{
    auto it = f.find(name);
    return it == f.end() ? dao::FieldValue::Null() : it->second;
}

QString JoinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(QLatin1Char(' '));
}

QString FirstNonEmpty(const QString& a, const QString& b)
{
    return a.isEmpty() ? b : a;
}

QString RegNumberColumn(int kind)
{
    switch (kind) {
    case 4: return QStringLiteral("SPSTUD.REGNOMMED");
    case 5: case 6: return QStringLiteral("SPSTUD.regnomDoc");
    case 7: return QStringLiteral("SPSTUD.regnomUd");
    case 8: case 9: return QStringLiteral("SPSTUD.regnomSvid");
    case 15: return QStringLiteral("SPSTUD.REGNOMAuto");
    default: return QStringLiteral("SPSTUD.REGNOM");
    }
}

QString IssueDateColumn(int kind)
{
    switch (kind) {
    case 2: case 10: return QStringLiteral("SPSTUD.Dat");
    case 4: return QStringLiteral("SPGRUP.DatMed");
    default: return QStringLiteral("SPGRUP.Dat");
    }
}

void AddComputed(std::map<QString, dao::FieldValue>& f, const PrintRequest& r)
{
    auto set = [&](const char* name, const dao::FieldValue& v) { f[QString::fromUtf8(name)] = v; };
    auto s = [&](const char* column) { return Text(f, QString::fromUtf8(column)); };
    set("ФИО", JoinNonEmpty({s("SPSTUD.FAM"), s("SPSTUD.IM"), s("SPSTUD.OTCH")}));
    set("ФИО_КЗ", JoinNonEmpty({s("SPSTUD.FAMKZ"), s("SPSTUD.IMKZ"), s("SPSTUD.OTCHKZ")}));
    set("ФИО_ДАТ", JoinNonEmpty({s("SPSTUD.FamD"), s("SPSTUD.ImD"), s("SPSTUD.OtchD")}));
    set("ФИО_ДАТ_КЗ", JoinNonEmpty({s("SPSTUD.FamDKZ"), s("SPSTUD.ImDKZ"), s("SPSTUD.OtchDKZ")}));
    set("КВАЛИФИКАЦИЯ", FirstNonEmpty(s("SPSTUD.kvalStud"), s("SPGRUP.KVAL")));
    set("КВАЛИФИКАЦИЯ_КЗ", FirstNonEmpty(s("SPSTUD.kvalStudKZ"), s("SPGRUP.KVALKZ")));
    set("СПЕЦИАЛЬНОСТЬ", FirstNonEmpty(s("SPGRUP.Spec"), s("SPOTD.MEMO")));
    set("СПЕЦИАЛЬНОСТЬ_КЗ", FirstNonEmpty(s("SPGRUP.SpecKZ"), s("SPOTD.MEMOKZ")));
    const dao::FieldValue gakDate = Value(f, QStringLiteral("SPSTUD.datagakstud"));
    set("ДАТА_ГАК", gakDate.isNull() || gakDate.isEmpty() ? Value(f, QStringLiteral("SPGRUP.DatGAK")) : gakDate);
    const dao::FieldValue protocol = Value(f, QStringLiteral("SPSTUD.prgakstud"));
    set("ПРОТОКОЛ_ГАК", protocol.isNull() || protocol.isEmpty() ? Value(f, QStringLiteral("SPGRUP.PRGAK")) : protocol);
    set("РЕГ_НОМЕР", Value(f, RegNumberColumn(r.kindIndex)));
    set("ДАТА_ВЫДАЧИ", Value(f, IssueDateColumn(r.kindIndex)));
    const QString blank = r.blankNumber.trimmed();
    const int space = blank.indexOf(QLatin1Char(' '));
    set("БЛАНК", blank);
    set("БЛАНК_СЕРИЯ", space < 0 ? QString() : blank.left(space));
    set("БЛАНК_НОМЕР", space < 0 ? blank : blank.mid(space + 1).trimmed());
    set("БЛАНК_ПРИЛОЖЕНИЯ", r.supplementBlankNumber.trimmed());
    set("С_ОТЛИЧИЕМ", r.honours ? QStringLiteral("С отличием") : QString());
}

}  // namespace

const QStringList& GradeTableNames()
{
    static const QStringList names = {QStringLiteral("Оценки"), QStringLiteral("Курсовые"), QStringLiteral("Практика"),
                                      QStringLiteral("Экзамены"), QStringLiteral("ВКР")};
    return names;
}

QString GradeTableFor(int ocPO)
{
    return ocPO >= 2 && ocPO <= 5 ? GradeTableNames()[ocPO - 1] : GradeTableNames()[0];
}

std::optional<int> GradeFamilyOfKind(int kind)
{
    switch (kind) {
    case 0: case 1: case 3: case 11: case 12: case 13: case 14: return 0;
    case 2: case 10: return 3;
    case 5: case 6: case 7: return 1;
    case 8: case 9: return 2;
    default: return std::nullopt;
    }
}

PrintData Placeholders::Read(dao::Database& db, const PrintRequest& r)
{
    PrintData d;
    auto& f = d.fields;
    ReadById(db, f, QStringLiteral("SPSTUD"), QStringLiteral("SPSTUD"), QStringLiteral("ID"), r.studentId);
    if (Value(f, QStringLiteral("SPSTUD.ID")).isNull())
        throw std::runtime_error("no student");
    ReadById(db, f, QStringLiteral("SPGRUP"), QStringLiteral("SPGRUP"), QStringLiteral("IDG"), Value(f, QStringLiteral("SPSTUD.IDG")));
    ReadRow(db, f, QStringLiteral("INF"), QStringLiteral("INF"), QStringLiteral("SELECT * FROM INF ORDER BY IDLU"), {});
    ReadById(db, f, QStringLiteral("SPOTD"), QStringLiteral("SPOTD"), QStringLiteral("IDO"), Value(f, QStringLiteral("SPGRUP.IDO")));
    ReadById(db, f, QStringLiteral("SPFORM"), QStringLiteral("SPFORM"), QStringLiteral("IDF"), Value(f, QStringLiteral("SPGRUP.IDF")));
    ReadById(db, f, QStringLiteral("SPUR"), QStringLiteral("SPUR"), QStringLiteral("IDX"), Value(f, QStringLiteral("SPGRUP.IDX")));
    ReadById(db, f, QStringLiteral("SPMED"), QStringLiteral("SPMED"), QStringLiteral("IDM"), Value(f, QStringLiteral("SPGRUP.IDM")));
    ReadById(db, f, QStringLiteral("SPVDOC"), QStringLiteral("SPVDOC"), QStringLiteral("IDV"), Value(f, QStringLiteral("SPSTUD.IDV")));
    ReadById(db, f, QStringLiteral("REZVISP"), QStringLiteral("REZVISP"), QStringLiteral("IDRVI"), Value(f, QStringLiteral("SPSTUD.IDRVI")));
    ReadById(db, f, QStringLiteral("SPUCH"), QStringLiteral("SPUCH_ПОСТ"), QStringLiteral("IDZ"), Value(f, QStringLiteral("SPSTUD.PosOUDok")));
    ReadById(db, f, QStringLiteral("SPUCH"), QStringLiteral("SPUCH_ОКОН"), QStringLiteral("IDZ"), Value(f, QStringLiteral("SPSTUD.ZavOUDok")));
    AddComputed(f, r);

    // Grade rows of the kind's family.
    QString where;
    dao::Params params{dao::FieldValue(r.studentId)};
    const std::optional<int> family = GradeFamilyOfKind(r.kindIndex);
    if (r.kindIndex == 15) {
        where = QStringLiteral("EXAM.auto <> 0");
    } else if (!family) {
        return d;
    } else if (*family == 0) {
        where = QStringLiteral("(EXAM.VidDokum = 0 OR EXAM.VidDokum Is Null)");
    } else {
        where = QStringLiteral("EXAM.VidDokum = ?");
        params.push_back(dao::FieldValue(*family));
    }
    auto rs = db.OpenRecordset(
        QStringLiteral("SELECT EXAM.NAIM AS ENAIM, EXAM.NAIMKZ AS ENAIMKZ, EXAM.CH, EXAM.CHKZ, EXAM.OcPO, "
                       "SPPRED.NAIM AS PNAIM, SPPRED.NAIMKZ AS PNAIMKZ, SPPRED.isNotPred, "
                       "SPBALL.NAIM AS BNAIM, SPBALL.NAIMKZ AS BNAIMKZ, SPBALL.OCEN, SPBALL.OCENKZ "
                       "FROM (EXAM LEFT JOIN SPPRED ON EXAM.IDD = SPPRED.IDD) LEFT JOIN SPBALL ON EXAM.IDB = SPBALL.IDB "
                       "WHERE EXAM.ID = ? AND ") + where + QStringLiteral(" ORDER BY EXAM.SORT, EXAM.IDE"),
        dao::dbOpenSnapshot, params);
    for (; !rs->Eof(); rs->MoveNext()) {
        GradeRow g;
        g.ocPO = (*rs)[QStringLiteral("OcPO")].toLong();
        g.section = (*rs)[QStringLiteral("isNotPred")].toBool();
        auto t = [&](const char* n) { return (*rs)[QString::fromUtf8(n)].toString().trimmed(); };
        g.values[QStringLiteral("ДИСЦИПЛИНА")] = JoinNonEmpty({t("PNAIM"), t("ENAIM")});
        g.values[QStringLiteral("ДИСЦИПЛИНА_КЗ")] = JoinNonEmpty({t("PNAIMKZ"), t("ENAIMKZ")});
        g.values[QStringLiteral("ЧАСЫ")] = t("CH");
        g.values[QStringLiteral("ЧАСЫ_КЗ")] = FirstNonEmpty(t("CHKZ"), t("CH"));
        if (!g.section) {
            g.values[QStringLiteral("ОЦЕНКА")] = t("BNAIM");
            g.values[QStringLiteral("ОЦЕНКА_КЗ")] = t("BNAIMKZ");
            g.values[QStringLiteral("БАЛЛ")] = t("OCEN");
            g.values[QStringLiteral("БАЛЛ_КЗ")] = FirstNonEmpty(t("OCENKZ"), t("OCEN"));
        }
        d.grades.push_back(std::move(g));
    }
    return d;
}

QString Placeholders::Format(const dao::FieldValue& v, const QString& format)
{
    if (v.isNull() || v.isEmpty())
        return QString();
    if (v.isDate()) {
        const QDate date = v.toDate();
        if (format.isEmpty())
            return date.toString(QStringLiteral("dd.MM.yyyy"));
        if (format == QStringLiteral("ДД"))
            return date.toString(QStringLiteral("dd"));
        if (format == QStringLiteral("ГГГГ"))
            return date.toString(QStringLiteral("yyyy"));
        if (format == QStringLiteral("месяц"))
            return MonthRu(date.month());
        if (format == QStringLiteral("ай"))
            return MonthKz(date.month());
        return QString();
    }
    if (!format.isEmpty())
        return QString();
    if (v.type() == dao::ValueType::Boolean)
        return v.toBool() ? QStringLiteral("Да") : QString();
    return v.toString();
}

std::optional<QString> Placeholders::Resolve(const PrintData& data, const QString& placeholder)
{
    if (!placeholder.startsWith(QLatin1Char('{')) || !placeholder.endsWith(QLatin1Char('}')))
        return std::nullopt;
    const QString inner = placeholder.mid(1, placeholder.size() - 2);
    const int bar = inner.indexOf(QLatin1Char('|'));
    const QString name = bar < 0 ? inner : inner.left(bar);
    const QString format = bar < 0 ? QString() : inner.mid(bar + 1);
    if (!Formats().contains(format))
        return std::nullopt;
    auto it = data.fields.find(name);
    if (it == data.fields.end())
        return std::nullopt;
    return Format(it->second, format);
}

bool Placeholders::IsRowPlaceholder(const QString& placeholder)
{
    if (!placeholder.startsWith(QLatin1Char('{')) || !placeholder.endsWith(QLatin1Char('}')))
        return false;
    QString name = placeholder.mid(1, placeholder.size() - 2);
    if (name.endsWith(kKz))
        name.chop(kKz.size());
    return RowNames().contains(name);
}

QStringList Placeholders::Unknown(const PrintData& data, const QStringList& placeholders)
{
    QStringList out;
    for (const QString& p : placeholders)
        if (!IsRowPlaceholder(p) && !Resolve(data, p))
            out << p;
    return out;
}

std::vector<std::pair<QString, QString>> Placeholders::RowValues(const GradeRow& row, int number)
{
    std::vector<std::pair<QString, QString>> out;
    const QString n = number > 0 ? QString::number(number) : QString();
    out.emplace_back(QStringLiteral("{№_КЗ}"), n);
    out.emplace_back(QStringLiteral("{№}"), n);
    for (const QString& name : RowNames()) {
        if (name == QStringLiteral("№"))
            continue;
        auto get = [&](const QString& key) {
            auto it = row.values.find(key);
            return it == row.values.end() ? QString() : it->second;
        };
        // The twin first: "{ЧАСЫ}" is no part of "{ЧАСЫ_КЗ}", but keep the order plain anyway.
        out.emplace_back(QLatin1Char('{') + name + kKz + QLatin1Char('}'), get(name + kKz));
        out.emplace_back(QLatin1Char('{') + name + QLatin1Char('}'), get(name));
    }
    return out;
}

std::vector<PlaceholderInfo> Placeholders::Computed()
{
    auto i = [](const char* n, const char* d) { return PlaceholderInfo{QString::fromUtf8(n), QString::fromUtf8(d)}; };
    return {
        i("{ФИО}", "фамилия, имя и отчество студента"),
        i("{ФИО_КЗ}", "то же на казахском языке"),
        i("{ФИО_ДАТ}", "фамилия, имя и отчество в дательном падеже"),
        i("{ФИО_ДАТ_КЗ}", "то же на казахском языке"),
        i("{КВАЛИФИКАЦИЯ}", "квалификация студента, а если она не указана, квалификация группы"),
        i("{КВАЛИФИКАЦИЯ_КЗ}", "то же на казахском языке"),
        i("{СПЕЦИАЛЬНОСТЬ}", "специальность группы, а если она не указана, специальность отделения"),
        i("{СПЕЦИАЛЬНОСТЬ_КЗ}", "то же на казахском языке"),
        i("{ДАТА_ГАК}", "дата решения комиссии: студента, а если она не указана, группы"),
        i("{ПРОТОКОЛ_ГАК}", "протокол комиссии: студента, а если он не указан, группы"),
        i("{РЕГ_НОМЕР}", "регистрационный номер печатаемого документа"),
        i("{ДАТА_ВЫДАЧИ}", "дата выдачи печатаемого документа"),
        i("{БЛАНК}", "серия и номер бланка"),
        i("{БЛАНК_СЕРИЯ}", "серия бланка (до первого пробела)"),
        i("{БЛАНК_НОМЕР}", "номер бланка (после первого пробела)"),
        i("{БЛАНК_ПРИЛОЖЕНИЯ}", "серия и номер бланка приложения"),
        i("{С_ОТЛИЧИЕМ}", "слова «С отличием» для диплома с отличием"),
        i("{№}", "строка таблицы оценок: порядковый номер дисциплины"),
        i("{ДИСЦИПЛИНА}", "строка таблицы оценок: дисциплина (и _КЗ)"),
        i("{ЧАСЫ}", "строка таблицы оценок: часы (и _КЗ)"),
        i("{ОЦЕНКА}", "строка таблицы оценок: оценка словом (и _КЗ)"),
        i("{БАЛЛ}", "строка таблицы оценок: балл (и _КЗ)"),
    };
}

std::vector<PlaceholderInfo> Placeholders::ColumnSources()
{
    auto i = [](const char* n, const char* d) { return PlaceholderInfo{QString::fromUtf8(n), QString::fromUtf8(d)}; };
    return {
        i("SPSTUD", "студент"),
        i("SPGRUP", "группа студента"),
        i("INF", "организация"),
        i("SPOTD", "специальность группы"),
        i("SPFORM", "форма обучения группы"),
        i("SPUR", "уровень образования группы"),
        i("SPMED", "специальность медицинского сертификата группы"),
        i("SPVDOC", "вид документа студента"),
        i("REZVISP", "результат итоговой аттестации студента"),
        i("SPUCH_ПОСТ", "учебное заведение, документ о поступлении"),
        i("SPUCH_ОКОН", "учебное заведение, документ об окончании"),
    };
}

}  // namespace print
