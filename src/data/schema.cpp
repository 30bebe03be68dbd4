/*
 * Holds the database schema as lists of table steps and turns those steps into Jet DDL text. Small
 * column makers feed Base and Plain, the Make functions assemble steps from them, and the step
 * accessors build their lists once and then hand out the same constant reference. CreateTableSql
 * and CreateIndexSql only return statements and run nothing, while AllColumns merges the steps
 * that name one table into a single column list. The order of steps and columns is data too: it
 * decides where a column stands in that list.
 */
#include "data/schema.h"

#include "platform/dao/database.h"

namespace schema {
namespace {

using dao::dbBoolean;
using dao::dbByte;
using dao::dbDate;
using dao::dbInteger;
using dao::dbLong;
using dao::dbMemo;
using dao::dbText;

// Column makers in the schema's own terms.
Column Key(const char* name) { return {QString::fromUtf8(name), dbLong, 4, kAttrCounter, false}; }
// A key has the same type and size as a Long; only the attribute value tells them apart, and
// ColumnDdl tests exactly that.
Column Long(const char* name, bool twin = false) { return {QString::fromUtf8(name), dbLong, 4, kAttrFixed, twin}; }
Column Int(const char* name) { return {QString::fromUtf8(name), dbInteger, 2, kAttrFixed, false}; }
Column Byte(const char* name) { return {QString::fromUtf8(name), dbByte, 1, kAttrFixed, false}; }
Column Bool(const char* name, bool twin = false) { return {QString::fromUtf8(name), dbBoolean, 1, kAttrFixed, twin}; }
Column Date(const char* name) { return {QString::fromUtf8(name), dbDate, 8, kAttrFixed, false}; }
// The size counts characters and holds for the twin as well: Text("CH", 50, TW) stands for CH and
// CHKZ of 50 characters each.
Column Text(const char* name, int size, bool twin = false) { return {QString::fromUtf8(name), dbText, size, kAttrVariable, twin}; }
// Size 0 because a Memo has no declared length; ColumnDdl writes none for it.
Column Memo(const char* name, bool twin = false) { return {QString::fromUtf8(name), dbMemo, 0, kAttrVariable, twin}; }

constexpr bool TW = true;  // has a Kazakh twin

// The key must be the first column, because the primary index is derived from it: EXAM starts with
// IDE and so gets PrimaryKey on "+IDE". An empty column list is not allowed, since front() needs
// an element.
Step Base(const char* table, std::vector<Column> columns)
{
    Step s{QString::fromUtf8(table), std::move(columns), {}};
    // Reads the name from s.columns, not from the parameter, which has already been moved from.
    s.indexes.push_back({QStringLiteral("PrimaryKey"), QStringLiteral("+") + s.columns.front().name});
    return s;
}

// Leaves the index list empty, so CreateIndexSql returns no statement for such a step unless the
// caller adds an index, as INF does.
Step Plain(const char* table, std::vector<Column> columns)
{
    return Step{QString::fromUtf8(table), std::move(columns), {}};
}

std::vector<Step> MakeBaseSteps()
{
    std::vector<Step> steps;
    steps.push_back(Base("EXAM", {Key("IDE"), Long("SORT"), Long("ID"), Long("IDD"), Memo("NAIM", TW),
                                  Text("CH", 50, TW), Long("IDB"), Long("IDZ"), Bool("LINE")}));
    // INF has no index: one blank index name with one blank field list.
    Step inf = Plain("INF", {Key("IDLU"), Long("IDT"), Memo("NAIM", TW), Memo("Change", TW),
                             Text("FIORUK", 100, TW), Text("FIOZAMRUK", 100, TW), Long("REF"),
                             Long("appMajor"), Long("appMinor"), Long("appRevision"), Bool("AREF"),
                             Int("ASEC")});
    // The blank entry produces no DDL: CreateIndexSql skips its one blank part and then drops the
    // index for having no fields.
    inf.indexes.push_back({QString(), QString()});
    steps.push_back(inf);
    steps.push_back(Base("SPBALL", {Key("IDB"), Text("OCEN", 1, TW), Text("NAIM", 100, TW)}));
    // Twins are not limited to texts: IDO, IDF and IDX also get Long partners named IDOKZ, IDFKZ
    // and IDXKZ.
    steps.push_back(Base("SPGRUP", {Key("IDG"), Long("IDO", TW), Text("NAIM", 100, TW), Long("IDF", TW),
                                    Date("Dat"), Date("DatGAK"), Memo("MEMO", TW), Memo("KVAL", TW),
                                    Memo("Spec", TW), Text("FIOGAK", 100, TW), Text("FIOSEK", 100, TW),
                                    Text("NormTime", 100, TW), Long("IDX", TW), Memo("DOPOL", TW),
                                    Text("PRGAK", 255)}));
    steps.push_back(Base("SPNAGR", {Key("IDN"), Long("SORT"), Long("IDG"), Long("IDD"), Memo("NAIM", TW),
                                    Text("CH", 50, TW), Long("IDZ")}));
    steps.push_back(Base("SPOTD", {Key("IDO"), Memo("KVAL", TW), Text("NormTime", 100, TW), Long("IDX", TW),
                                   Long("IDF", TW), Memo("MEMO", TW)}));
    steps.push_back(Base("SPPRED", {Key("IDD"), Memo("NAIM", TW)}));
    steps.push_back(Base("SPSTUD", {Key("ID"), Long("IDG"), Text("FAM", 100, TW), Text("IM", 100, TW),
                                    Text("OTCH", 100, TW), Text("FamD", 100, TW), Text("ImD", 100, TW),
                                    Text("OtchD", 100, TW), Text("REGNOM", 30), Text("DIPL", 30, TW),
                                    Date("Dat"), Date("DatGAK"), Date("D_R"), Text("M_R", 255, TW),
                                    Long("DocYr"), Text("DocS", 30), Text("DocN", 30), Long("IDV"),
                                    Memo("MEMO", TW), Long("PosYr"), Long("PosOU"), Long("ZavYr"),
                                    Long("ZavOU"), Bool("Otl", TW), Memo("DOPOL", TW), Text("PROTCH", 255, TW),
                                    Text("SPUR", 255, TW), Long("IDUR", TW), Memo("SPEC", TW),
                                    Memo("KVAL", TW)}));
    steps.push_back(Base("SPUCH", {Key("IDZ"), Text("NAIM", 50, TW), Memo("MEMO", TW), Long("IZ")}));
    steps.push_back(Base("SPFORM", {Key("IDF"), Text("NAIM", 255, TW)}));
    steps.push_back(Base("SPUR", {Key("IDX"), Text("NAIM", 255, TW)}));
    steps.push_back(Base("SPVDOC", {Key("IDV"), Text("NAIM", 255, TW)}));
    steps.push_back(Base("SPTPGR", {Key("IDT"), Text("NAIM", 255), Text("Tmp1", 255), Text("Tmp2", 255),
                                    Text("Tmp3", 255), Text("Tmp4", 255)}));
    steps.push_back(Base("USERS", {Key("IDU"), Text("NAIM", 50), Byte("ROLE"), Text("PSSW", 15), Memo("MEMO")}));
    return steps;
}

// The first column of each of these tables is a counter, but Plain declares no index on it, unlike
// the base tables.
std::vector<Step> MakeLaterSteps()
{
    // REZVISP spells out NaimRu and NaimKZ as two plain columns, since a twin of NaimRu would be
    // named NaimRuKZ.
    return {
        Plain("NAMETABLE", {Key("IDNT"), Text("namePole", 255), Long("nomTable"), Long("xpole")}),
        Plain("SPMED", {Key("IDM"), Text("NAIM", 255, TW)}),
        Plain("REZVISP", {Key("IDRVI"), Memo("NaimRu"), Memo("NaimKZ")}),
        Plain("NAPRAV", {Key("IDNAR"), Memo("Name"), Long("ido")}),
        Plain("BLANK_DOC", {Key("IDBD"), Date("dateDoc"), Long("idt"), Long("vidDoc"), Long("tipDoc"),
                            Text("nom_doc", 50), Text("nom_act", 50)}),
        Plain("BLANK", {Key("idbl"), Long("IDBD"), Text("nomser", 250), Long("status"), Memo("comment"),
                        Date("dateVid")}),
    };
}

std::vector<Step> MakeAddedSteps()
{
    // The base step of SPTPGR already has Tmp1 to Tmp4, so this list adds Tmp5 to Tmp21 and oTmp1
    // to oTmp21, 38 columns in all. The mixed order is the order in which AllColumns reports them,
    // so sorting the names would change the expected layout.
    std::vector<Column> tpgr;
    for (const char* n : {"oTmp1", "oTmp2", "oTmp3", "oTmp4", "oTmp5", "Tmp5", "Tmp6", "oTmp6", "Tmp7",
                          "oTmp7", "Tmp8", "oTmp8", "Tmp9", "oTmp9", "Tmp10", "oTmp10", "oTmp11", "oTmp12",
                          "oTmp13", "oTmp14", "oTmp15", "oTmp16", "oTmp17", "oTmp18", "oTmp19", "Tmp11",
                          "Tmp12", "Tmp13", "Tmp14", "Tmp15", "Tmp16", "Tmp17", "Tmp18", "Tmp19", "Tmp20",
                          "oTmp20", "Tmp21", "oTmp21"})
        tpgr.push_back(Text(n, 255));
    // A table may appear more than once, as INF does here, so code that reads these steps must not
    // stop at the first match or treat the table name as a unique key.
    return {
        Plain("SPFORM", {Text("NAIM2", 255, TW)}),
        Plain("INF", {Long("OOo"), Long("TopPronter"), Long("TaimOut"), Text("OGRN", 255), Text("KPP", 255)}),
        Plain("SPTPGR", tpgr),
        Plain("SPSTUD", {Long("typeDoc"), Text("PRIL", 255, TW), Text("POST", 255, TW), Text("GETDIPL", 255, TW),
                         Bool("DUBL"), Bool("isForm"), Bool("isSokr"), Text("REGNOMMED", 30, TW),
                         Text("NOMMED", 13, TW), Bool("DUBLMED"), Text("GETMED", 255, TW),
                         Text("POSTMED", 255, TW), Text("REGNOMMEDF", 30, TW), Text("REGNOMF", 30, TW),
                         Text("regnomDoc", 30, TW), Text("regnomSvid", 30, TW), Text("regnomUd", 30, TW),
                         Memo("kvalStud", TW), Text("spravser", 30), Bool("pol"), Memo("prichOth", TW),
                         Date("datePostA"), Date("dateZavA"), Date("dsSvid"), Date("dpoSvid"),
                         Long("PosOUDok", TW), Long("ZavOUDok", TW), Bool("PCodSpec"), Bool("polF"),
                         Memo("NaimMag"), Memo("NaimMagKZ"), Text("Strana", 255), Text("StranaKZ", 255, TW),
                         Long("IDRVI"), Text("dublnom", 255), Text("seriasvid", 255),
                         Text("seriaprilsvid", 255, TW)}),
        Plain("SPGRUP", {Text("PRIKAZNOM", 255, TW), Date("PRIKAZDAT"), Date("DatMed"), Date("DatGAKMed"),
                         Text("PRGAKMed", 50), Long("IDM", TW), Date("date_S"), Date("date_Po"),
                         Text("FIORUKGR", 255, TW), Text("NormTimeMED", 255, TW), Long("gosyaz")}),
        Plain("INF", {Bool("reestr"), Bool("isIO"), Text("DRUO", 255, TW), Memo("NAIMMED", TW),
                      Text("GORODMED", 255, TW)}),
        Plain("SPPRED", {Bool("isNotPred")}),
        Plain("SPNAGR", {Bool("kursovaya"), Long("OcPONagr"), Long("VidDokum")}),
        Plain("EXAM", {Bool("kursovaya"), Long("VidDokum"), Long("OcPO"), Long("IzCHOr")}),
        Plain("SPOTD", {Bool("prof"), Long("IDSH")}),
    };
}

// In AllColumns these follow the added columns. SPMED, for example, comes out as IDM, NAIM, NAIMKZ
// from its own step and then level2 from here.
std::vector<Step> MakeUsedColumnSteps()
{
    return {
        Plain("SPGRUP", {Bool("frdo")}),
        Plain("SPSTUD", {Long("gragd"), Text("REGNOMAuto", 255), Text("seriasvidauto", 255),
                         Text("seriaprilsvidauto", 255), Date("datesvid"), Date("datasvidauto"),
                         Date("datagakstud"), Text("prgakstud", 255), Text("kodDoc", 255),
                         Text("seriaDocFRDOPO", 255), Text("nomDocFRDOPO", 255), Text("seriaDocDop", 255),
                         Text("nomDocDop", 255)}),
        Plain("SPNAGR", {Long("Auto")}),
        Plain("EXAM", {Long("auto")}),
        Plain("SPMED", {Long("level2")}),
        Plain("INF", {Long("level2")}),
    };
}

std::vector<Step> MakeOwnColumnSteps()
{
    return {Plain("BLANK", {Long("idblPodl")})};
}

// NameTableDefaultRows writes the fields in this order, which is also the order of the NAMETABLE
// columns after the key.
struct NameTableRow {
    const char* namePole;
    int nomTable;
    int xpole;
};

// No pair of nomTable and xpole repeats: the six labels marked as Russian or Kazakh use 3 with 1
// to 6, and the three unmarked ones use 0 with 1 to 3.
const NameTableRow kNameTableRows[] = {
    {"Фамилия (рус.)", 3, 1},
    {"Имя (рус.)", 3, 2},
    {"Отчество (рус.)", 3, 3},
    {"Фамилия (каз.)", 3, 4},
    {"Имя (каз.)", 3, 5},
    {"Отчество (каз.)", 3, 6},
    {"Фамилия", 0, 1},
    {"Имя", 0, 2},
    {"Отчество", 0, 3},
};

// Texts alternate between NAIM and NAIMKZ, 70 strings for 35 rows. A single missing or extra
// string would shift the two languages against each other for the rest of the list. Step 10 of the
// seeding carries the figure 35, so a change in the number of pairs has to be made there as well.
const char* const kMedRows[] = {
    "Организация сестринского дела", "Мейірбике ісі ұйымдастыру",
    "Лечебное дело", "Дәрі",
    "Акушерское дело", "Акушерлік",
    "Стоматология", "Стоматология",
    "Стоматология ортопедическая", "Ортопедиялық стоматология",
    "Эпидемиология (паразитология)", "Эпидемиология (паразитология)",
    "Гигиена и санитария", "Гигиена және санитария",
    "Дезинфекционное дело", "Дезинфекция мәміле",
    "Гигиеническое воспитание", "Гигиеналық білім",
    "Энтомология", "Энтомология",
    "Лабораторная диагностика", "Зертханалық диагностика",
    "Гистология", "Гистология",
    "Лабораторное дело", "Зертханалық жұмыс",
    "Фармация", "Дәріхана",
    "Сестринское дело", "Мейірбике ісі",
    "Сестринское дело в педиатрии", "Педиатрия Мейірбике",
    "Операционное дело", "Операциялық бизнес",
    "Анестезиология и реаниматология", "Анестезиология және реаниматология",
    "Общая практика", "Жалпы дәрігерлік тәжірибе",
    "Рентгенология", "Радиология",
    "Функциональная диагностика", "Функционалдық диагностика",
    "Физиотерапия", "Физиотерапия",
    "Медицинский массаж", "Медициналық массаж",
    "Лечебная физкультура", "Емдік дене шынықтыру",
    "Диетология", "Диетология",
    "Медицинская статистика", "Медициналық статистика",
    "Стоматология профилактическая", "Профилактикалық стоматология",
    "Судебно-медицинская экспертиза", "Сот-медициналық сараптама",
    "Медицинская оптика", "Медициналық оптика",
    "Бактериология", "Бактериялогикалық",
    "Медико-социальная помощь", "Медициналық және әлеуметтік көмек",
    "Наркология", "Наркология",
    "Реабилитационное сестринское дело", "Оңалту Мейірбике ісі",
    "Сестринское дело в косметологии", "Косметология Мейірбике",
    "Скорая и неотложная помощь", "Жазатайым оқиғалардан және төтенше",
};

}  // namespace

const std::vector<Step>& BaseSteps()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Initialisation of a local static is thread-safe, and it avoids depending on the start-up
    // order of other source files.
    static const std::vector<Step> steps = MakeBaseSteps();
    return steps;
}

const std::vector<Step>& LaterSteps()
{
    static const std::vector<Step> steps = MakeLaterSteps();
    return steps;
}

const Step& ShablonStep()
{
    static const Step step = Plain("SPSHABLON", {Key("IDSH"), Text("CodNP", 255)});
    return step;
}

const std::vector<Step>& AddedSteps()
{
    static const std::vector<Step> steps = MakeAddedSteps();
    return steps;
}

const std::vector<Step>& UsedColumnSteps()
{
    static const std::vector<Step> steps = MakeUsedColumnSteps();
    return steps;
}

const std::vector<Step>& OwnColumnSteps()
{
    static const std::vector<Step> steps = MakeOwnColumnSteps();
    return steps;
}

// NAIM of SPOTD is declared only here, not in the base or added steps. AllColumns takes this step
// last, so NAIM and NAIMKZ close the SPOTD list.
const Step& ResizedStep()
{
    static const Step step = Plain("SPOTD", {Text("NAIM", 255, TW)});
    return step;
}

// Walks the step lists in a fixed order and collects what belongs to the table; a name found in
// none of them gives an empty list. For SPFORM the base step gives IDF, NAIM and NAIMKZ, then the
// added step gives NAIM2 and NAIM2KZ, five entries in total.
std::vector<Column> AllColumns(const QString& table)
{
    std::vector<Column> out;
    auto take = [&](const Step& s) {
        // Case is ignored, so "spform" finds SPFORM.
        if (s.table.compare(table, Qt::CaseInsensitive) != 0)
            return;
        for (const Column& c : s.columns) {
            out.push_back(c);
            // The twin becomes an entry of its own with its flag cleared, so nobody expands it
            // into a name ending in KZKZ. The first entry keeps its flag; passing this list to
            // CreateTableSql would therefore name the twin columns twice.
            if (c.twin) {
                Column t = c;
                t.name = c.twinName();
                t.twin = false;
                out.push_back(t);
            }
        }
    };
    // The order of these calls is the column order of the result. A new step list has to be added
    // here too, or its columns stay unknown to callers of AllColumns.
    for (const Step& s : BaseSteps()) take(s);
    for (const Step& s : LaterSteps()) take(s);
    take(ShablonStep());
    for (const Step& s : AddedSteps()) take(s);
    for (const Step& s : UsedColumnSteps()) take(s);
    for (const Step& s : OwnColumnSteps()) take(s);
    take(ResizedStep());
    return out;
}

// ColumnDdl puts the result straight into the statement, so an empty one would leave a column
// without a type. The types used by the column makers each have a case.
QString SqlTypeName(int typeCode)
{
    switch (typeCode) {
    case dbBoolean: return QStringLiteral("BIT");
    case dbByte: return QStringLiteral("BYTE");
    // DAO and Jet SQL use the word differently: dbInteger is the 2-byte number, whereas INTEGER in
    // Jet DDL is the 4-byte one that DAO calls dbLong.
    case dbInteger: return QStringLiteral("SMALLINT");
    case dbLong: return QStringLiteral("INTEGER");
    case dao::dbSingle: return QStringLiteral("SINGLE");
    case dbDate: return QStringLiteral("DATETIME");
    case dbText: return QStringLiteral("STRING");
    case dbMemo: return QStringLiteral("MEMO");
    default: return QString();
    }
}

namespace {
// Takes the name apart from the column so that one Column can describe both itself and its twin.
// The brackets let a name such as Memo or Change stand even if it is a reserved word. The text
// ends in a comma and a space, which CreateTableSql cuts off after the last column.
QString ColumnDdl(const QString& name, const Column& c)
{
    // The attribute is tested before the type, because a key has type dbLong and would otherwise
    // become a plain INTEGER that does not count up.
    QString type = c.attributes == kAttrCounter ? QStringLiteral("COUNTER") : SqlTypeName(c.type);
    if (c.attributes != kAttrCounter && c.type == dbText)
        type += QStringLiteral("(") + QString::number(c.size) + QStringLiteral(")");
    return QStringLiteral("[") + name + QStringLiteral("] ") + type + QStringLiteral(", ");
}
}  // namespace

QString CreateTableSql(const Step& step)
{
    if (step.columns.empty())
        return QString();
    QString list;
    for (const Column& c : step.columns) {
        list += ColumnDdl(c.name, c);
        if (c.twin)
            list += ColumnDdl(c.twinName(), c);
    }
    // Removes the separator that ColumnDdl left after the last column. SPPRED becomes "CREATE
    // TABLE SPPRED ([IDD] COUNTER, [NAIM] MEMO, [NAIMKZ] MEMO);".
    list.chop(2);
    return QStringLiteral("CREATE TABLE ") + step.table + QStringLiteral(" (") + list + QStringLiteral(");");
}

// Translates DAO field lists, where a semicolon separates fields, plus means ascending and minus
// descending. "+IDG;+FAM;+IM;+OTCH" turns into "(IDG, FAM, IM, OTCH)".
QStringList CreateIndexSql(const Step& step)
{
    QStringList out;
    for (const Index& index : step.indexes) {
        QString fields;
        for (const QString& part : index.fields.split(QLatin1Char(';'))) {
            if (part.trimmed().isEmpty())
                continue;
            // A minus anywhere in the part means descending, and each minus is removed, so a field
            // name must not contain one itself. Ascending gets no keyword because it is the
            // default.
            if (part.contains(QLatin1Char('-')))
                fields += QString(part).remove(QLatin1Char('-')) + QStringLiteral(" DESC, ");
            else
                fields += QString(part).remove(QLatin1Char('+')) + QStringLiteral(", ");
        }
        // Nothing was collected from a blank field list, as with INF, and an index without fields
        // would not be valid SQL.
        if (fields.size() <= 1)
            continue;
        fields.chop(2);
        QString sql = QStringLiteral("CREATE INDEX ") + index.name + QStringLiteral(" ON ") + step.table +
                      QStringLiteral(" (") + fields + QStringLiteral(")");
        // The index name alone decides whether the index becomes the primary key, so no other
        // index may have PrimaryKey in its name.
        if (index.name.contains(QLatin1String("PrimaryKey")))
            sql += QStringLiteral(" WITH PRIMARY");
        out << sql + QStringLiteral(";");
    }
    return out;
}

const std::vector<LookupIndex>& LookupIndexes()
{
    static const std::vector<LookupIndex> indexes = [] {
        std::vector<LookupIndex> out;
        // Only the first entry spells out std::pair; it fixes the element type as two character
        // pointers, and the later braces convert to it. The field name serves as index name and as
        // ascending field list, so the pair SPSTUD and IDG gives index IDG on "+IDG".
        for (const auto& [table, field] : {std::pair{"SPSTUD", "IDG"}, {"EXAM", "ID"}, {"EXAM", "IDD"},
                                          {"SPNAGR", "IDG"}, {"SPNAGR", "IDD"}, {"BLANK", "IDBD"}})
            out.push_back({QString::fromLatin1(table),
                           {QString::fromLatin1(field), QStringLiteral("+") + QString::fromLatin1(field)}});
        // The students of a group in the order their lists show them (surname, name, patronymic):
        // a list reads its first screen and its keys from it without sorting the group first.
        out.push_back({QStringLiteral("SPSTUD"), {QStringLiteral("ListOrder"), QStringLiteral("+IDG;+FAM;+IM;+OTCH")}});
        // The diploma's registration number, which a student's card checks for another holder on
        // every save.
        out.push_back({QStringLiteral("SPSTUD"), {QStringLiteral("REGNOM"), QStringLiteral("+REGNOM")}});
        // The dates of the groups' documents and certificates, which the registration books of a
        // period filter on: the groups of the period first, then their students by group.
        for (const char* field : {"Dat", "DatMed"})
            out.push_back({QStringLiteral("SPGRUP"), {QString::fromLatin1(field), QStringLiteral("+") + QString::fromLatin1(field)}});
        return out;
    }();
    return indexes;
}

// Wraps the index in a temporary step without columns so that both overloads share one text
// builder. The step has one index, hence at most one statement; a blank field list gives an empty
// string.
QString CreateIndexSql(const LookupIndex& index)
{
    const QStringList sql = CreateIndexSql(Step{index.table, {}, {index.index}});
    return sql.isEmpty() ? QString() : sql.front();
}

// Nine rows of three values, 27 in all, with nothing to mark where a row ends.
dao::FieldArray NameTableDefaultRows()
{
    dao::FieldArray out;
    for (const NameTableRow& r : kNameTableRows) {
        out.emplace_back(r.namePole);
        out.emplace_back(r.nomTable);
        out.emplace_back(r.xpole);
    }
    return out;
}

// Copies the texts in the order of kMedRows, so each even position, counted from 0, is a NAIM and
// the one after it its NAIMKZ.
dao::FieldArray MedDefaultRows()
{
    dao::FieldArray out;
    for (const char* v : kMedRows)
        out.emplace_back(v);
    return out;
}

const QStringList& SavedQueryNames()
{
    static const QStringList names{QStringLiteral("cctrans")};
    return names;
}

}  // namespace schema
