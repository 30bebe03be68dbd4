#include "print/placeholders.h"

#include "data/app_database.h"
#include "data/office_helpers.h"
#include "data/schema.h"
#include "platform/dao/dao_error.h"
#include "platform/dao/database.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace print {

namespace {

struct Related {
    const char* prefix;
    const char* table;
    const char* key;
    const char* fromPrefix;   // nullptr: the student; "" : the first row
    const char* fromColumn;
};

// The rows a document reads, each under its placeholder prefix.
const Related kRelated[] = {
    {"SPSTUD", "SPSTUD", "ID", nullptr, nullptr},
    {"SPGRUP", "SPGRUP", "IDG", "SPSTUD", "IDG"},
    {"INF", "INF", "IDLU", "", nullptr},
    {"SPOTD", "SPOTD", "IDO", "SPGRUP", "IDO"},
    {"SPFORM", "SPFORM", "IDF", "SPGRUP", "IDF"},
    {"SPUR", "SPUR", "IDX", "SPGRUP", "IDX"},
    {"SPMED", "SPMED", "IDM", "SPGRUP", "IDM"},
    {"SPVDOC", "SPVDOC", "IDV", "SPSTUD", "IDV"},
    {"REZVISP", "REZVISP", "IDRVI", "SPSTUD", "IDRVI"},
    {"SPUCH_ПОСТ", "SPUCH", "IDZ", "SPSTUD", "PosOUDok"},
    {"SPUCH_ОКОН", "SPUCH", "IDZ", "SPSTUD", "ZavOUDok"},
};

struct Computed {
    const char* name;
    const char* meaning;
    bool twin;                         // has a "_КЗ" variant
    const char* twinMeaning = nullptr;  // when not just the Kazakh form
};

const Computed kComputed[] = {
    {"ФИО", "фамилия, имя и отчество студента", true},
    {"ФИО_ДАТ", "фамилия, имя и отчество в дательном падеже (не заполненные в нём — в именительном)", true},
    {"КВАЛИФИКАЦИЯ", "квалификация студента, иначе квалификация группы", true},
    {"СПЕЦИАЛЬНОСТЬ", "специальность группы, иначе описание отделения", true},
    {"ДАТА_ГАК", "дата решения комиссии по студенту, иначе по группе", false},
    {"ПРОТОКОЛ_ГАК", "протокол комиссии по студенту, иначе по группе", false},
    {"ОРГ_ПОСТУПЛЕНИЯ",
     "учебное заведение, в которое поступил студент: полное наименование, иначе наименование (у академической "
     "справки — со страницы справки); без заведения — организация образования",
     true},
    {"ОРГ_ОКОНЧАНИЯ", "учебное заведение, в котором студент завершил обучение, так же", true},
    {"ОБУЧЕНИЕ_С",
     "начало периода обучения: у свидетельства — по студенту, иначе период переподготовки группы; у других "
     "документов — период переподготовки группы, иначе по студенту",
     false},
    {"ОБУЧЕНИЕ_ПО", "конец того же периода обучения", false},
    {"ПРИКАЗ_ОТЧИСЛЕНИЯ", "приказ об отчислении студента", true,
     "то же на казахском языке, иначе как на русском"},
    {"РЕГ_НОМЕР", "регистрационный номер документа выбранного вида", false},
    {"ДАТА_ВЫДАЧИ", "дата выдачи документа выбранного вида", false},
    {"БЛАНК", "серия и номер бланка", false},
    {"БЛАНК_СЕРИЯ", "серия бланка (до первого пробела)", false},
    {"БЛАНК_НОМЕР", "номер бланка (после первого пробела)", false},
    {"БЛАНК_ПРИЛОЖЕНИЯ", "серия и номер бланка приложения", false},
    {"С_ОТЛИЧИЕМ", "\"С отличием\" для документа с отличием, иначе пусто", true, "\"Үздік\" для документа с отличием"},
    {"ДУБЛИКАТ", "\"ДУБЛИКАТ\" для дубликата документа, иначе пусто", true, "\"ТЕЛНҰСҚА\" для дубликата"},
};

struct RowPlaceholder {
    const char* name;
    const char* meaning;
};

const RowPlaceholder kRow[] = {
    {"№", "номер строки оценки"},
    {"ДИСЦИПЛИНА", "дисциплина (предмет и уточнение)"},
    {"ЧАСЫ", "часы"},
    {"ОЦЕНКА", "оценка словами"},
    {"БАЛЛ", "оценка цифрой"},
};

const char* const kFormats[] = {"ДД", "ГГГГ", "месяц", "ай"};

const char* const kMonthsRu[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                 "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const char* const kMonthsKz[] = {"қаңтар", "ақпан", "наурыз",   "сәуір", "мамыр",  "маусым",
                                 "шілде",  "тамыз", "қыркүйек", "қазан", "қараша", "желтоқсан"};

QString Key(const QString& prefix, const QString& column)
{
    return prefix + QLatin1Char('.') + column.toUpper();
}

// Every base name the registry fills, upper-cased columns.
const QHash<QString, bool>& KnownBases()
{
    static const QHash<QString, bool> known = [] {
        QHash<QString, bool> k;
        for (const Related& r : kRelated)
            for (const schema::Column& c : schema::AllColumns(QString::fromUtf8(r.table))) {
                k.insert(Key(QString::fromUtf8(r.prefix), c.name), true);
                if (c.twin)
                    k.insert(Key(QString::fromUtf8(r.prefix), c.twinName()), true);
            }
        for (const Computed& c : kComputed) {
            k.insert(QString::fromUtf8(c.name), true);
            if (c.twin)
                k.insert(QString::fromUtf8(c.name) + QStringLiteral("_КЗ"), true);
        }
        for (const RowPlaceholder& r : kRow) {
            k.insert(QString::fromUtf8(r.name), true);
            k.insert(QString::fromUtf8(r.name) + QStringLiteral("_КЗ"), true);
        }
        return k;
    }();
    return known;
}

// Splits "{X|fmt}" into the upper-cased table part, base and format.
bool Parse(const QString& placeholder, QString& base, QString& format)
{
    if (placeholder.size() < 3 || !placeholder.startsWith(QLatin1Char('{')) || !placeholder.endsWith(QLatin1Char('}')))
        return false;
    QString inner = placeholder.mid(1, placeholder.size() - 2).trimmed();
    const int bar = int(inner.indexOf(QLatin1Char('|')));
    format = bar >= 0 ? inner.mid(bar + 1).trimmed() : QString();
    inner = bar >= 0 ? inner.left(bar).trimmed() : inner;
    const int dot = int(inner.indexOf(QLatin1Char('.')));
    base = dot >= 0 ? inner.left(dot).toUpper() + QLatin1Char('.') + inner.mid(dot + 1).toUpper() : inner.toUpper();
    return !base.isEmpty();
}

// A stored text as a document prints it: each line end (CR LF, a lone CR or LF) one line break,
// none at the end; a tab, and any other character that prints as nothing, a blank.
QString PrintedText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text = PrintableText(text);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

QString JoinNames(std::initializer_list<QString> parts)
{
    QStringList out;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            out << PrintedText(p.trimmed());
    return out.join(QLatin1Char(' '));
}

bool IsEmpty(const dao::FieldValue& v)
{
    return v.isNull() || v.isEmpty() || v.toString().trimmed().isEmpty();
}

// An educational organisation as documents name it: its full name, else its name, in Russian and
// Kazakh; nothing for none.
std::optional<std::pair<QString, QString>> Organisation(const dao::FieldValue& id)
{
    if (IsEmpty(id) || id.toLong() == 0)
        return std::nullopt;
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT NAIM, NAIMKZ, MEMO, MEMOKZ FROM SPUCH WHERE IDZ = ?"),
                                         dao::dbOpenSnapshot, {id});
    if (rs->Eof())
        return std::nullopt;
    auto name = [&](const char* full, const char* shortName) {
        const QString f = rs->Fields(QString::fromUtf8(full)).Value().toString().trimmed();
        return f.isEmpty() ? rs->Fields(QString::fromUtf8(shortName)).Value().toString().trimmed() : f;
    };
    return std::make_pair(name("MEMO", "NAIM"), name("MEMOKZ", "NAIMKZ"));
}

void ReadRow(PlaceholderData& data, const QString& prefix, const QString& table, const QString& key,
             const std::optional<dao::FieldValue>& id)
{
    // Known columns start empty, so that a missing row fills them with nothing.
    for (const schema::Column& c : schema::AllColumns(table)) {
        data.values.insert(Key(prefix, c.name), dao::FieldValue::Null());
        if (c.twin)
            data.values.insert(Key(prefix, c.twinName()), dao::FieldValue::Null());
    }
    if (id && (id->isNull() || id->isEmpty()))
        return;
    std::unique_ptr<dao::Recordset> rs =
        id ? AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, key), dao::dbOpenSnapshot,
                                        {*id})
           : AppDatabase->OpenRecordset(QStringLiteral("SELECT TOP 1 * FROM %1").arg(table), dao::dbOpenSnapshot);
    if (rs->Eof())
        return;
    for (int i = 0; i < rs->FieldCount(); ++i) {
        auto f = rs->Fields(i);
        dao::FieldValue v = f.Value();
        if (f.Type() == dao::dbBoolean && !v.isNull())
            v = dao::FieldValue(v.toBool());
        data.values.insert(Key(prefix, f.Name()), v);
    }
}

}  // namespace

QStringList GradeTableNames()
{
    return {QStringLiteral("Оценки"), QStringLiteral("Курсовые"), QStringLiteral("Практика"), QStringLiteral("Экзамены"),
            QStringLiteral("ВКР")};
}

int GradeFamilyOfKind(int k)
{
    switch (k) {
    case 0: case 1: case 3: case 11: case 12: case 13: case 14: return 0;
    case 2: case 10: return 3;
    case 5: case 6: case 7: return 1;
    case 8: case 9: return 2;
    case 15: return 15;
    default: return -1;
    }
}

QStringList RowPlaceholders()
{
    QStringList out;
    for (const char* suffix : {"", "_КЗ"})
        for (const RowPlaceholder& r : kRow)
            out << QLatin1Char('{') + QString::fromUtf8(r.name) + QString::fromUtf8(suffix) + QLatin1Char('}');
    return out;
}

QString FormatValue(const dao::FieldValue& value, const QString& format)
{
    if (value.isNull() || value.isEmpty())
        return {};
    if (!format.isEmpty()) {
        const QDate d = value.isDate() ? value.toDate() : QDate();
        if (!d.isValid())
            return {};
        if (format == QStringLiteral("ДД"))
            return d.toString(QStringLiteral("dd"));
        if (format == QStringLiteral("ГГГГ"))
            return d.toString(QStringLiteral("yyyy"));
        if (format == QStringLiteral("месяц"))
            return QString::fromUtf8(kMonthsRu[d.month() - 1]);
        if (format == QStringLiteral("ай"))
            return QString::fromUtf8(kMonthsKz[d.month() - 1]);
        return {};
    }
    if (value.isDate())
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (value.type() == dao::ValueType::Boolean)
        return value.toBool() ? QStringLiteral("Да") : QString();
    return PrintedText(value.toString());
}

PlaceholderData CollectPlaceholders(const PrintRequest& request)
{
    if (!AppDatabase)
        throw dao::DaoError::Make(dao::err::ObjectClosed);
    PlaceholderData data;
    for (const Related& r : kRelated) {
        std::optional<dao::FieldValue> id;
        if (!r.fromPrefix)
            id = dao::FieldValue(request.studentId);
        else if (*r.fromPrefix)
            id = data.values.value(Key(QString::fromUtf8(r.fromPrefix), QString::fromUtf8(r.fromColumn)),
                                   dao::FieldValue::Null());
        ReadRow(data, QString::fromUtf8(r.prefix), QString::fromUtf8(r.table), QString::fromUtf8(r.key), id);
    }
    auto v = [&](const char* prefix, const char* column) {
        return data.values.value(Key(QString::fromUtf8(prefix), QString::fromUtf8(column)), dao::FieldValue::Null());
    };
    auto s = [&](const char* prefix, const char* column) { return v(prefix, column).toString(); };
    auto firstOf = [&](const dao::FieldValue& a, const dao::FieldValue& b) { return IsEmpty(a) ? b : a; };
    auto set = [&](const char* name, const dao::FieldValue& value) { data.values.insert(QString::fromUtf8(name), value); };

    set("ФИО", JoinNames({s("SPSTUD", "FAM"), s("SPSTUD", "IM"), s("SPSTUD", "OTCH")}));
    set("ФИО_КЗ", JoinNames({s("SPSTUD", "FAMKZ"), s("SPSTUD", "IMKZ"), s("SPSTUD", "OTCHKZ")}));
    // A dative part left empty is printed as it is named.
    auto dative = [&](const char* dativeColumn, const char* column) {
        return firstOf(v("SPSTUD", dativeColumn), v("SPSTUD", column)).toString();
    };
    set("ФИО_ДАТ", JoinNames({dative("FamD", "FAM"), dative("ImD", "IM"), dative("OtchD", "OTCH")}));
    set("ФИО_ДАТ_КЗ", JoinNames({dative("FamDKZ", "FAMKZ"), dative("ImDKZ", "IMKZ"), dative("OtchDKZ", "OTCHKZ")}));
    set("КВАЛИФИКАЦИЯ", firstOf(v("SPSTUD", "kvalStud"), v("SPGRUP", "KVAL")));
    set("КВАЛИФИКАЦИЯ_КЗ", firstOf(v("SPSTUD", "kvalStudKZ"), v("SPGRUP", "KVALKZ")));
    set("СПЕЦИАЛЬНОСТЬ", firstOf(v("SPGRUP", "Spec"), v("SPOTD", "MEMO")));
    set("СПЕЦИАЛЬНОСТЬ_КЗ", firstOf(v("SPGRUP", "SpecKZ"), v("SPOTD", "MEMOKZ")));
    const dao::FieldValue ownDate = v("SPSTUD", "datagakstud");
    set("ДАТА_ГАК", ownDate.isNull() || ownDate.isEmpty() ? v("SPGRUP", "DatGAK") : ownDate);
    const dao::FieldValue ownProtocol = v("SPSTUD", "prgakstud");
    set("ПРОТОКОЛ_ГАК", ownProtocol.isNull() || ownProtocol.isEmpty() ? v("SPGRUP", "PRGAK") : ownProtocol);

    const int k = request.kindIndex;
    set("ПРИКАЗ_ОТЧИСЛЕНИЯ", v("SPSTUD", "PROTCH"));
    set("ПРИКАЗ_ОТЧИСЛЕНИЯ_КЗ", firstOf(v("SPSTUD", "PROTCHKZ"), v("SPSTUD", "PROTCH")));

    // Where the student entered and completed studies: the academic transcript names the
    // organisations of its own page; a student without one studied at this organisation.
    const bool transcript = k == 2 || k == 10;
    for (const auto& [name, column] : {std::pair{"ОРГ_ПОСТУПЛЕНИЯ", transcript ? "PosOU" : "PosOUDok"},
                                       std::pair{"ОРГ_ОКОНЧАНИЯ", transcript ? "ZavOU" : "ZavOUDok"}}) {
        const auto names = Organisation(v("SPSTUD", column));
        set(name, names ? names->first : s("INF", "NAIM"));
        data.values.insert(QString::fromUtf8(name) + QStringLiteral("_КЗ"),
                           dao::FieldValue(names ? names->second : s("INF", "NAIMKZ")));
    }

    // The period of study: a certificate's own, else the group's retraining period; the other
    // documents the other way round.
    const bool ownPeriod = !IsEmpty(v("SPSTUD", "dsSvid")) || !IsEmpty(v("SPSTUD", "dpoSvid"));
    const bool groupPeriod = !IsEmpty(v("SPGRUP", "date_S")) || !IsEmpty(v("SPGRUP", "date_Po"));
    const bool useOwn = (k == 8 || k == 9) ? ownPeriod || !groupPeriod : ownPeriod && !groupPeriod;
    set("ОБУЧЕНИЕ_С", useOwn ? v("SPSTUD", "dsSvid") : v("SPGRUP", "date_S"));
    set("ОБУЧЕНИЕ_ПО", useOwn ? v("SPSTUD", "dpoSvid") : v("SPGRUP", "date_Po"));

    const bool duplicate = v("SPSTUD", k == 4 ? "DUBLMED" : "DUBL").toBool();
    set("ДУБЛИКАТ", duplicate ? QStringLiteral("ДУБЛИКАТ") : QString());
    set("ДУБЛИКАТ_КЗ", duplicate ? QStringLiteral("ТЕЛНҰСҚА") : QString());

    const char* reg = "REGNOM";
    switch (k) {
    case 4: reg = "REGNOMMED"; break;
    case 5: case 6: reg = "regnomDoc"; break;
    case 7: reg = "regnomUd"; break;
    case 8: case 9: reg = "regnomSvid"; break;
    case 15: reg = "REGNOMAuto"; break;
    default: break;
    }
    set("РЕГ_НОМЕР", v("SPSTUD", reg));
    set("ДАТА_ВЫДАЧИ", (k == 2 || k == 10) ? v("SPSTUD", "Dat") : k == 4 ? v("SPGRUP", "DatMed") : v("SPGRUP", "Dat"));
    const QString blank = request.blankNumber.trimmed();
    const int space = int(blank.indexOf(QLatin1Char(' ')));
    set("БЛАНК", blank);
    set("БЛАНК_СЕРИЯ", space >= 0 ? blank.left(space) : QString());
    set("БЛАНК_НОМЕР", space >= 0 ? blank.mid(space + 1) : blank);
    set("БЛАНК_ПРИЛОЖЕНИЯ", request.supplementBlankNumber.trimmed());
    set("С_ОТЛИЧИЕМ", request.honours ? QStringLiteral("С отличием") : QString());
    set("С_ОТЛИЧИЕМ_КЗ", request.honours ? QStringLiteral("Үздік") : QString());

    // Grade rows of the kind's family, in the curriculum's order; OcPO 2-5 go to their own tables.
    const int family = GradeFamilyOfKind(k);
    if (family >= 0) {
        const QString filter = family == 15 ? QStringLiteral("Nz(EXAM.[auto], 0) <> 0")
                                            : QStringLiteral("Nz(EXAM.VidDokum, 0) = %1").arg(family);
        auto rs = AppDatabase->OpenRecordset(
            QStringLiteral("SELECT EXAM.NAIM, EXAM.NAIMKZ, EXAM.CH, EXAM.CHKZ, EXAM.OcPO, SPPRED.NAIM AS PNAIM, "
                           "SPPRED.NAIMKZ AS PNAIMKZ, SPPRED.isNotPred, SPBALL.NAIM AS BNAIM, SPBALL.NAIMKZ AS BNAIMKZ, "
                           "SPBALL.OCEN FROM (EXAM LEFT JOIN SPPRED ON EXAM.IDD = SPPRED.IDD) LEFT JOIN SPBALL ON "
                           "EXAM.IDB = SPBALL.IDB WHERE EXAM.ID = ? AND ") +
                filter + QStringLiteral(" ORDER BY EXAM.SORT, EXAM.IDE"),
            dao::dbOpenSnapshot, {request.studentId});
        const QStringList tables = GradeTableNames();
        std::map<QString, int> numbers;
        for (; !rs->Eof(); rs->MoveNext()) {
            auto f = [&](const char* n) { return rs->Fields(QString::fromUtf8(n)).Value(); };
            const int ocpo = f("OcPO").toLong();
            const QString table = (ocpo >= 2 && ocpo <= 5) ? tables[ocpo - 1] : tables[0];
            const bool section = f("isNotPred").toBool();
            const QString no = section ? QString() : QString::number(++numbers[table]);
            const QString subject = JoinNames({f("PNAIM").toString(), f("NAIM").toString()});
            const QString subjectKz = JoinNames({f("PNAIMKZ").toString(), f("NAIMKZ").toString()});
            // A section row is not numbered; the hours and the mark written on it (a module's hours,
            // the total of the theory, the weeks of practice, "х") are printed as they are stored.
            QStringList row;
            auto text = [&](const char* n) { return PrintedText(f(n).toString()); };
            row << no << subject << text("CH") << text("BNAIM") << text("OCEN");
            row << no << subjectKz << text("CHKZ") << text("BNAIMKZ") << text("OCEN");
            data.tables[table].push_back(row);
            data.rowOrder.push_back(table);
        }
    }
    return data;
}

QStringList FindPlaceholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\{[^{}\\n]{1,80}\\}"));
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QString m = it.next().captured(0);
        if (!out.contains(m))
            out << m;
    }
    return out;
}

bool IsKnownPlaceholder(const QString& placeholder)
{
    QString base, format;
    if (!Parse(placeholder, base, format))
        return false;
    if (!format.isEmpty() && std::none_of(std::begin(kFormats), std::end(kFormats),
                                          [&](const char* f) { return format == QString::fromUtf8(f); }))
        return false;
    return KnownBases().contains(base);
}

QString PlaceholderText(const PlaceholderData& data, const QString& placeholder)
{
    QString base, format;
    if (!Parse(placeholder, base, format))
        return {};
    return FormatValue(data.values.value(base, dao::FieldValue::Null()), format);
}

std::vector<PlaceholderDoc> PlaceholderCatalogue()
{
    std::vector<PlaceholderDoc> out;
    for (const Computed& c : kComputed) {
        out.push_back({QLatin1Char('{') + QString::fromUtf8(c.name) + QLatin1Char('}'), QString::fromUtf8(c.meaning)});
        if (c.twin)
            out.push_back({QLatin1Char('{') + QString::fromUtf8(c.name) + QStringLiteral("_КЗ}"),
                           c.twinMeaning ? QString::fromUtf8(c.twinMeaning) : QStringLiteral("то же на казахском языке")});
    }
    for (const RowPlaceholder& r : kRow)
        out.push_back({QLatin1Char('{') + QString::fromUtf8(r.name) + QLatin1Char('}'),
                       QString::fromUtf8(r.meaning) + QStringLiteral(" (строка таблицы оценок; _КЗ — на казахском)")});
    for (const Related& r : kRelated)
        out.push_back({QLatin1Char('{') + QString::fromUtf8(r.prefix) + QStringLiteral(".<поле>}"),
                       QStringLiteral("любое поле таблицы ") + QString::fromUtf8(r.table)});
    out.push_back({QStringLiteral("{X|ДД}, {X|ГГГГ}, {X|месяц}, {X|ай}"),
                   QStringLiteral("день, год, месяц по-русски (\"июня\"), месяц по-казахски (\"маусым\") даты X")});
    return out;
}

}  // namespace print
