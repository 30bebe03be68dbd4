/*
 * Supplies list entries, each a text with an integer code, from three sources: fixed tables,
 * separated value lists and database queries. ReadListEntries tries the sources in that order, and
 * GetSprSql gives a query together with its key and display columns. FillCombo puts the entries
 * into a combo box, while FillListViewFromSpr goes straight to the query. The code of a chosen
 * entry is read back through ComboItemData or SelectedItemData. Apart from these, EnsureBaseGrades
 * adds missing basic grades to the table that list kind 6 reads.
 */
#include "refbook/combo_lists.h"

#include "data/app_database.h"
#include "data/log.h"
#include "platform/dao/jet_text.h"
#include "platform/ui/long_work.h"
#include "refbook/value_lists.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QTreeWidget>

#include <optional>
#include <utility>
#include <vector>

namespace refbook {

namespace {

using Entry = std::pair<const char*, int>;

// Fixed enumerations of stored codes, in the order shown.
const std::vector<Entry>* FixedList(int kind)
{
    // The tables are static, so the pointer handed out stays valid after the call. Each pair holds
    // UTF-8 text and the code that ends up as item data. The codes are independent of the
    // position: kind 16 uses 0 and -1, and kind 244 jumps from 7 to 12. Entries can be reordered
    // freely, but changing a code changes what an already stored value means.
    static const std::vector<Entry> k12 = {{"Диплом", 1}, {"Свидетельство", 2}, {"Академическая справка", 3}};
    static const std::vector<Entry> k14 = {{"Администратор", 0}, {"Оператор", 1}, {"Пользователь", 2}};
    static const std::vector<Entry> k15 = {{"неделя", 1}, {"недели", 2}, {"недель", 3}};
    static const std::vector<Entry> k16 = {{"Дисциплина (Пән)", 0}, {"Заголовок раздела (Бөлім тақырып)", -1}};
    static const std::vector<Entry> k27 = {{"Вперед", 0}, {"Назад", 1}};
    static const std::vector<Entry> k100 = {{"Microsoft Office", 1}, {"OpenOffice.org", 2}};
    static const std::vector<Entry> k101 = {{"Государственный язык", 1}, {"Русский язык", 2}};
    static const std::vector<Entry> k102 = {{"Дисциплина", 1}, {"Курсовая работа (проект)", 2}, {"Практика", 3},
                                            {"Экзамен", 4}, {"Выпускная квалификационная работа", 5}};
    static const std::vector<Entry> k122 = {{"ВПО", 1}, {"СПО", 2}};
    static const std::vector<Entry> k150 = {{"Струйный/матричный", 0}, {"Лазерный", 1}};
    static const std::vector<Entry> k151 = {{"Диплом о тех и проф. образовании", 0}, {"Диплом НПО", 1},
                                            {"Диплом ОСО", 2}, {"Аттестат", 3}, {"Свидетельство об обучении", 4}};
    static const std::vector<Entry> k152 = {{"Женский", 0}, {"Мужской", -1}};
    static const std::vector<Entry> k153 = {{"Оригинал", 0}, {"Дубликат", 1}};
    static const std::vector<Entry> k154 = {{"Шаблон ФРДО (ФГОС, ФГОС 3+)", 0}, {"Шаблон ФРДО (ГОС)", 1}};
    static const std::vector<Entry> k155 = {
        {"Среднее профессиональное образование", 1},
        {"Среднее профессиональное образование - программа подготовки квалифицированных рабочих, служащих", 2},
        {"Среднее профессиональное образование – программа подготовки специалистов среднего звена", 3},
        {"Начальное профессиональное образование", 4}};
    static const std::vector<Entry> k156 = {
        {"Академическая справка", 2},
        {"Диплом о среднем профессиональном образовании (или базовый уровень до 2009)", 3},
        {"Диплом о среднем профессиональном образовании (повышенный уровень)", 4},
        {"Диплом о среднем профессиональном образовании с отличием (или базовый уровень до 2009)", 5},
        {"Диплом о среднем профессиональном образовании с отличием (повышенный уровень)", 6},
        {"Диплом о среднем профессиональном образовании", 7},
        {"Диплом о среднем профессиональном образовании с отличием", 8},
        {"Диплом о начальном профессиональном образовании", 9},
        {"Диплом о начальном профессиональном образовании для награжденных золотой медалью", 10},
        {"Диплом о начальном профессиональном образовании для награжденных серебряной медалью", 11},
        {"Диплом о начальном профессиональном образовании с отличием", 12}};
    static const std::vector<Entry> k230 = {{"Все", 0}, {"Итоговые оценки докуметов", 1},
                                            {"Итоговые оценки переподготовки", 2}, {"Итоговые оценки свидетельств", 3}};
    static const std::vector<Entry> k238 = {{"Высшее образование", 1}, {"Среднее профессиональное образование", 2},
                                            {"Справка", 3}, {"Стаж", 4}, {"Пункт 1 правил формирования ФИС ФРДО", 5}};
    static const std::vector<Entry> k239 = {{"Свидетельство о профессии рабочего, должности служащего", 0}};
    static const std::vector<Entry> k243 = {{"Титул", 1}, {"Приложение", 2}};
    static const std::vector<Entry> k244 = {{"Диплом", 0}, {"Диплом с отличием", 1}, {"Академическая справка", 2},
                                            {"Медицинский сертификат", 3}, {"Свидетельство", 4}, {"Диплом ПК", 5},
                                            {"Удостоверение", 6}, {"Свидетельство об обучении", 7}, {"Аттестат", 12},
                                            {"Аттестат с отличием", 13}};
    static const std::vector<Entry> k245 = {{"Не выдан", 0}, {"Выдан", 1}, {"Списан", 2}};
    static const std::vector<Entry> k247 = {{"в образовательной организации", 1}, {"вне образовательной организации", 2}};
    static const std::vector<Entry> k248 = {{"Федеральный бюджет", 1}, {"Региональный бюджет", 2},
                                            {"Местный бюджет", 3}, {"Платное обучение", 4}};
    static const std::vector<Entry> k249 = {{"Очная", 1}, {"Очно-заочная (вечерняя)", 2}, {"Заочная", 3}};
    switch (kind) {
    case 12: return &k12;
    case 14: return &k14;
    case 15: return &k15;
    case 16: return &k16;
    case 27: return &k27;
    case 100: return &k100;
    case 101: return &k101;
    case 102: return &k102;
    case 122: return &k122;
    case 150: return &k150;
    case 151: return &k151;
    case 152: return &k152;
    case 153: return &k153;
    case 154: return &k154;
    case 155: return &k155;
    case 156: return &k156;
    case 230: return &k230;
    case 238: return &k238;
    case 239: return &k239;
    case 243: return &k243;
    case 244: return &k244;
    case 245: return &k245;
    case 247: return &k247;
    case 248: return &k248;
    case 249: return &k249;
    // A null result tells ReadListEntries to try the next source, so a new table needs its case
    // above as well.
    default: return nullptr;
    }
}

// The students' list reads their keys and names only: a big group's list is read at every open of
// a grade card.
QString StudentsQuery(int groupId)
{
    // In Jet SQL "+" with a Null operand gives Null, so each name part is first turned into "", or
    // one missing part would blank the whole name. The outer Trim drops the spaces that missing
    // parts leave behind. With FAM "A", IM "B" and the other four parts Null the text is "A B()":
    // the brackets stay even when nothing is inside.
    QString sql = QStringLiteral(
        "SELECT SPSTUD.ID, Trim(Trim(iif(SPSTUD.FAM is Null,\"\",SPSTUD.FAM))+\" \"+Trim(iif(SPSTUD.IM is Null,\"\","
        "SPSTUD.IM))+\" \"+Trim(iif(SPSTUD.OTCH is Null,\"\",SPSTUD.OTCH))) & \"(\" & Trim(Trim(iif(SPSTUD.FAMKZ is "
        "Null,\"\",SPSTUD.FAMKZ))+\" \"+Trim(iif(SPSTUD.IMKZ is Null,\"\",SPSTUD.IMKZ))+\" \"+Trim(iif(SPSTUD.OTCHKZ is "
        "Null,\"\",SPSTUD.OTCHKZ))) & \")\" AS FAMIO From SPSTUD ");
    // A group of 0 or less sets no condition, so the students of all groups are listed.
    if (groupId > 0)
        sql += QStringLiteral("WHERE ((SPSTUD.IDG)=") + QString::number(groupId) + QStringLiteral(")");
    sql += QStringLiteral(" ORDER BY SPSTUD.FAM, SPSTUD.IM, SPSTUD.OTCH;");
    return sql;
}

// Shared by list kinds 7 and 23, which differ in ReadListEntries: 23 gets a leading "Нет" entry.
const QString kOrganisationsQuery =
    QStringLiteral("SELECT SPUCH.*,NAIM & \"(\" & naimKZ & \")\" as naimu From SPUCH ORDER BY SPUCH.NAIM;");

// The numeric value of "0" followed by the value's text, as a 32-bit item data.
int KeyNumber(const dao::FieldValue& v)
{
    // The leading zero gives the parser a digit even when the text is empty: "15" is read as "015"
    // and gives 15, an empty text as "0".
    const double d = dao::VbVal(QStringLiteral("0") + v.toString());
    // Converting a double outside the int range is undefined in C++, so the range is checked
    // first. A key of 3000000000 comes back as 0, the same as an empty one.
    if (d > 2147483647.0 || d < -2147483648.0)
        return 0;
    return int(d);
}

}  // namespace

// One switch serves three questions about a list kind: part 0 is the query, 1 its key column, 2
// its display column. A kind outside 0 to 23 gives nullopt; a kind inside that range without a
// case, such as 5, gives an empty string, and so does any other part. Callers here turn both into
// "no query". The group matters to kind 3 alone.
std::optional<QString> GetSprSql(int listKind, int part, int groupId)
{
    if (listKind < 0 || listKind > 23)
        return std::nullopt;
    QString query, key, display;
    switch (listKind) {
    case 1:
        // The "&" operator treats Null as empty text, so a row without naimkz still shows its
        // name, followed by empty brackets. The display name below differs from the alias in
        // letter case, as in several other cases, so the text depends on FieldIndex matching names
        // regardless of case.
        query = QStringLiteral("SELECT SPOTD.*, naim & \" (\" & naimkz & \")\" as naimk From SPOTD ORDER BY SPOTD.NAIM;");
        key = QStringLiteral("IDO");
        display = QStringLiteral("NAIMK");
        break;
    case 2:
        query = QStringLiteral("SELECT SPPRED.*,NAIM & \"(\" & naimKZ & \")\" as naimPred From SPPRED ORDER BY SPPRED.NAIM;");
        key = QStringLiteral("IDD");
        display = QStringLiteral("naimPred");
        break;
    case 3:
        query = StudentsQuery(groupId);
        key = QStringLiteral("ID");
        display = QStringLiteral("FAMIO");
        break;
    case 4:
        query = QStringLiteral("SELECT SPGRUP.*,NAIM & \"(\" & naimKZ & \")\" as naimg FROM SPGRUP ORDER BY SPGRUP.NAIM;");
        key = QStringLiteral("IDG");
        display = QStringLiteral("NAIMG");
        break;
    case 6:
        // Sorted by the OCEN code and not by the text shown, unlike most of the other lists.
        query = QStringLiteral("SELECT SPBALL.*,naim & \"(\" & naimKZ & \")\" as ocenc From SPBALL ORDER BY SPBALL.OCEN;");
        key = QStringLiteral("IDB");
        display = QStringLiteral("ocenc");
        break;
    case 7:
        query = kOrganisationsQuery;
        key = QStringLiteral("IDZ");
        display = QStringLiteral("NAIMU");
        break;
    case 8:
        query = QStringLiteral("SELECT SPFORM.*,NAIM & \"(\" & naimKZ & \")\" as naimf From SPFORM ORDER BY SPFORM.NAIM;");
        key = QStringLiteral("IDF");
        display = QStringLiteral("NAIMF");
        break;
    case 9:
        query = QStringLiteral("SELECT SPUR.*,NAIM & \"(\" & naimKZ & \")\" as naims From SPUR ORDER BY SPUR.NAIM;");
        key = QStringLiteral("IDX");
        display = QStringLiteral("NAIMS");
        break;
    case 10:
        query = QStringLiteral("SELECT SPVDOC.*,NAIM & \"(\" & naimKZ & \")\" as naimd From SPVDOC ORDER BY SPVDOC.NAIM;");
        key = QStringLiteral("IDV");
        display = QStringLiteral("NAIMD");
        break;
    case 11:
        query = QStringLiteral("SELECT SPTPGR.* From SPTPGR ORDER BY SPTPGR.IDT;");
        key = QStringLiteral("IDT");
        display = QStringLiteral("NAIM");
        break;
    case 12:
        query = QStringLiteral("SELECT USERS.* From USERS ORDER BY USERS.NAIM;");
        key = QStringLiteral("IDU");
        display = QStringLiteral("NAIM");
        break;
    case 17:
        query = QStringLiteral("SELECT SPMED.*,NAIM & \"(\" & naimKZ & \")\" as naimm FROM SPMED ORDER BY SPMED.NAIM;");
        key = QStringLiteral("IDM");
        display = QStringLiteral("NAIMM");
        break;
    case 18:
        // The inner join leaves out groups whose IDM has no match in SPMED. With DISTINCT, Jet
        // accepts in ORDER BY only what is also selected, so the sort repeats the whole display
        // expression; change the two together.
        query = QStringLiteral(
            "SELECT distinct SPGRUP.IDG, SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\" as naimm  FROM SPGRUP INNER JOIN "
            "SPMED ON SPGRUP.IDM=SPMED.IDM ORDER BY SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\";");
        key = QStringLiteral("IDG");
        display = QStringLiteral("NAIMM");
        break;
    case 19:
        // The join keeps the SPMED rows whose level2 occurs in inf. There is no DISTINCT, so a row
        // appears once for each inf row it matches.
        query = QStringLiteral(
            "SELECT SPMED.*,SPMED.NAIM & \"(\" & SPMED.naimKZ & \")\" as naimm FROM SPMED inner join inf on "
            "spmed.level2=inf.level2   ORDER BY SPMED.NAIM & \"(\" & SPMED.naimKZ & \")\";");
        key = QStringLiteral("IDM");
        display = QStringLiteral("NAIMM");
        break;
    case 20:
        // Lists the groups that have both date_po and date_s filled in. As in kind 18, the sort
        // expression must stay the same as the selected one because of DISTINCT.
        query = QStringLiteral(
            "SELECT distinct SPGRUP.IDG, SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\" as naimm FROM SPGRUP where not "
            "date_po is null and not date_s is null  ORDER BY SPGRUP.NAIM & \"(\" & SPGRUP.naimKZ & \")\";");
        key = QStringLiteral("IDG");
        display = QStringLiteral("NAIMM");
        break;
    case 21:
        // The table number is read from application state at each call, so SearchSpravKind must be
        // set before the list is read, and the same kind can give different lists over time.
        query = QStringLiteral("select * from nametable where nomTable=") + QString::number(app::SearchSpravKind) +
                QStringLiteral(";");
        key = QStringLiteral("IDNT");
        display = QStringLiteral("namePole");
        break;
    case 22:
        // No ORDER BY here: the rows come in whatever order the engine returns them.
        query = QStringLiteral("select * from REZVISP");
        key = QStringLiteral("IDRVI");
        display = QStringLiteral("NaimRu");
        break;
    case 23:
        query = kOrganisationsQuery;
        key = QStringLiteral("IDZ");
        display = QStringLiteral("naimu");
        break;
    default:
        break;
    }
    switch (part) {
    case 0: return query;
    case 1: return key;
    case 2: return display;
    default: return QString();
    }
}

// Returns 0 for a missing combo, an index out of range or data that is not a number. 0 is also a
// real code, such as "Диплом" in kind 244, so the result alone does not show that an entry exists.
int ComboItemData(const QComboBox* combo, int index)
{
    if (!combo || index < 0 || index >= combo->count())
        return 0;
    return combo->itemData(index).toInt();
}

// Keeps "nothing selected" apart from an entry whose code is 0, which ComboItemData cannot do.
std::optional<int> SelectedItemData(const QComboBox* combo)
{
    if (!combo || combo->currentIndex() < 0)
        return std::nullopt;
    return ComboItemData(combo, combo->currentIndex());
}

namespace {

// The non-empty entries of a "/*/" list with their 1-based positions (empty parts counted).
std::vector<ListEntry> ValueListEntries(const QString& list)
{
    std::vector<ListEntry> entries;
    const QStringList parts = list.split(kListSeparator);
    for (int i = 0; i < parts.size(); ++i)
        if (!parts.at(i).isEmpty())
            entries.push_back({parts.at(i), i + 1});
    return entries;
}

}  // namespace

// Appends to what the combo already holds. Unlike FillCombo it neither blocks signals nor restores
// the selection, so Qt may make the first entry current when the combo was empty.
void FillComboFromList(QComboBox* combo, const QString& list)
{
    if (!combo)
        return;
    for (const ListEntry& e : ValueListEntries(list))
        combo->addItem(e.text, e.data);
}

// Fixed tables come first, so kind 12 gives the document types here although GetSprSql has a USERS
// query for the same number. ok turns false on a missing database, a read error or a cancel, and
// the entries gathered until then are still returned. A cancel sets cancelled too, which is how a
// caller tells it from a failure. A kind that no source knows gives an empty list with ok left
// true.
std::vector<ListEntry> ReadListEntries(int listKind, int groupId, bool* ok, bool* cancelled)
{
    if (ok)
        *ok = true;
    if (cancelled)
        *cancelled = false;
    std::vector<ListEntry> entries;
    if (const auto* fixed = FixedList(listKind)) {
        entries.reserve(fixed->size());
        for (const auto& [text, code] : *fixed)
            entries.push_back({QString::fromUtf8(text), code});
        return entries;
    }
    if (IsValueListKind(listKind))
        return ValueListEntries(ValueList(listKind));
    // Added before the database is touched, so this choice with code 0 is there even when the read
    // fails.
    if (listKind == 22 || listKind == 23)
        entries.push_back({QStringLiteral("Нет"), 0});
    const QString query = GetSprSql(listKind, 0, groupId).value_or(QString());
    if (query.isEmpty())
        return entries;
    if (!AppDatabase) {
        if (ok)
            *ok = false;
        return entries;
    }
    const QString keyField = GetSprSql(listKind, 1, groupId).value_or(QString());
    const QString displayField = GetSprSql(listKind, 2, groupId).value_or(QString());
    std::unique_ptr<dao::Recordset> rs;
    // A long read goes on as long work, made once the read has run past its first rows.
    std::optional<ui::LongWork> work;
    constexpr std::size_t kRowsBetweenSteps = 512;
    try {
        rs = AppDatabase->OpenRecordset(query, dao::dbOpenForwardOnly);
        // The columns are looked up once, ahead of the loop. A column that is not found gives
        // empty texts or zero keys instead of ending the read.
        const auto keyIndex = rs->FieldIndex(keyField);
        const auto displayIndex = rs->FieldIndex(displayField);
        while (!rs->Eof()) {
            const QString text = displayIndex ? rs->Fields(*displayIndex).Value().toString() : QString();
            const int key = keyIndex ? KeyNumber(rs->Fields(*keyIndex).Value()) : 0;
            entries.push_back({text, key});
            rs->MoveNext();
            // Without a cancelled pointer the read runs to its end with no progress step.
            // Otherwise a step comes whenever the entry count reaches a multiple of 512, so
            // shorter lists never create the LongWork. The count includes the "Нет" entry: kinds
            // 22 and 23 reach the first step after 511 rows.
            if (cancelled && entries.size() % kRowsBetweenSteps == 0) {
                if (!work)
                    work.emplace(QStringLiteral("Чтение списка..."), 0, true);
                if (!work->Step(int(entries.size()))) {
                    *cancelled = true;
                    if (ok)
                        *ok = false;
                    break;
                }
            }
        }
    } catch (const std::exception& e) {
        // The entries read so far stay.
        WriteLog(QStringLiteral("Не удалось прочитать список ") + QString::number(listKind) + QStringLiteral(": ") +
                 QString::fromUtf8(e.what()));
        if (ok)
            *ok = false;
    }
    // Reached after a full read, a cancel and a caught error alike, which is why rs is declared
    // outside the try.
    CloseRecordset(rs);
    return entries;
}

void FillCombo(QComboBox* combo, int listKind, bool keepItems, int groupId)
{
    if (!combo)
        return;
    // Clearing and adding would otherwise send index changes to the combo's listeners while the
    // list is half built.
    const QSignalBlocker block(combo);
    if (!keepItems)
        combo->clear();
    // Filling chooses nothing: the caller selects an entry when it wants one.
    const int selected = combo->currentIndex();
    for (const ListEntry& e : ReadListEntries(listKind, groupId))
        combo->addItem(e.text, e.data);
    // Qt may select the first entry added to an empty combo. After a clear the remembered index is
    // -1, so this takes that selection away; with keepItems the earlier choice stays, as new
    // entries go behind the old ones.
    combo->setCurrentIndex(selected);
}

// Adds rows to the view without clearing it: the text in column 0, the key as text in column 1. It
// asks GetSprSql directly, so kind 12 lists USERS here, kinds 22 and 23 get no "Нет" row, and
// kinds known only as fixed or value lists add nothing. Kind 3 is read with group 0, that is, for
// all groups.
void FillListViewFromSpr(QTreeWidget* listView, int listKind)
{
    if (!listView || !AppDatabase)
        return;
    const QString query = GetSprSql(listKind, 0, 0).value_or(QString());
    if (query.isEmpty())
        return;
    std::unique_ptr<dao::Recordset> rs;
    try {
        rs = AppDatabase->OpenRecordset(query, dao::dbOpenSnapshot);
        const auto keyIndex = rs->FieldIndex(GetSprSql(listKind, 1, 0).value_or(QString()));
        const auto displayIndex = rs->FieldIndex(GetSprSql(listKind, 2, 0).value_or(QString()));
        while (!rs->Eof()) {
            auto* item = new QTreeWidgetItem(listView);
            item->setText(0, displayIndex ? rs->Fields(*displayIndex).Value().toString() : QString());
            item->setText(1, QString::number(keyIndex ? KeyNumber(rs->Fields(*keyIndex).Value()) : 0));
            rs->MoveNext();
        }
    } catch (const std::exception&) {
    }
    CloseRecordset(rs);
}

// Can be run repeatedly: a grade is added only when the count finds no row with its code, and an
// existing row keeps its wording.
void EnsureBaseGrades()
{
    static const std::pair<const char*, const char*> grades[] = {
        {"х", "х"}, {"5", "отлично"}, {"4", "хорошо"}, {"3", "удовлетворительно"}, {"+", "зачтено"}};
    if (!AppDatabase)
        return;
    bool first = true;
    for (const auto& [code, word] : grades) {
        QString sql = QStringLiteral("select count(*) as d from spball where ocen=\"") + QString::fromUtf8(code) +
                      QStringLiteral("\"");
        // The first code is the Cyrillic letter. A row with the Latin letter that looks the same
        // counts as that grade too, so no second one is added beside it.
        if (first)
            sql += QStringLiteral(" or ocen=\"x\"");
        sql += QStringLiteral(";");
        first = false;
        // The try stands inside the loop, so a failure with one grade does not keep the following
        // ones from being added.
        try {
            if (dao::VbVal(QStringLiteral("0") + GetSqlValue(sql, QStringLiteral("d")).toString()) != 0)
                continue;
            auto rs = AppDatabase->OpenRecordset(QStringLiteral("select * from spball"));
            // DAO holds the new row in a buffer from AddNew on and writes it at Update; leaving
            // before that adds nothing.
            rs->AddNew();
            rs->Fields(QStringLiteral("OCEN")) = dao::FieldValue(QString::fromUtf8(code));
            rs->Fields(QStringLiteral("NAIM")) = dao::FieldValue(QString::fromUtf8(word));
            rs->Update();
            CloseRecordset(rs);
        } catch (const std::exception&) {
            // Next grade.
        }
    }
}

}  // namespace refbook
