/*
 * Fills the shared catalogue lists from one constant table and answers lookups on them by kind, by
 * window caption or by table name. The Build functions must run first; until then the lists are
 * empty and the readers return empty texts or 0. Lookups by kind go through a bounds-checked
 * helper, while those by caption or table name scan from kind 0 upwards and take the first match.
 * The captions of the final-grades windows are composed from the caption of kind 0 and a word for
 * the document family, so they are recognised separately from the plain captions.
 */
#include "shell/catalogue.h"

namespace app {

namespace {

// One kind's values side by side; the Build functions spread the columns over the parallel lists.
// A row's place in kRows is its kind, so inserting or moving a row renumbers the kinds after it.
// Kinds without a table keep a row of empty texts to hold their number.
struct Row {
    const char* table;
    const char* key;
    const char* detailKey;
    int filterList;
    int nameField;
    const char* item;
    const char* window;
};

// One row per SpravKind, 0 to 21.
const Row kRows[kCatalogueSize] = {
    {"EXAM", "ID", "IDE", 4, 0, "Итоговая оценка", "Итоговые оценки"},
    {"SPOTD", "IDO", "", 0, 1, "Специальность/профессия", "Специальности/профессии"},
    {"SPPRED", "IDD", "", 0, 1, "Дисциплина", "Дисциплины"},
    {"SPSTUD", "ID", "", 4, 2, "Студент", "Студенты"},
    {"SPGRUP", "IDG", "", 0, 1, "Учебная группа", "Учебные группы"},
    {"SPNAGR", "IDN", "", 4, 1, "Учебный план", "Учебный план"},
    {"SPBALL", "IDB", "", 0, 1, "Вид оценки", "Виды оценок"},
    {"SPUCH", "IDZ", "", 0, 1, "Образовательная организация", "Образовательные организации"},
    {"SPFORM", "IDF", "", 0, 1, "Форма обучения", "Формы обучения"},
    {"SPUR", "IDX", "", 0, 1, "Уровень подготовки", "Уровни подготовки"},
    {"SPVDOC", "IDV", "", 0, 1, "Вид документа", "Виды документов"},
    {"SPTPGR", "IDT", "", 0, 0, "Типография", "Типографии"},
    {"USERS", "IDU", "", 0, 0, "Пользователь", "Пользователи"},
    {"", "", "", 0, 1, "", ""},
    {"", "", "", 0, 1, "", ""},
    {"INF", "IDLU", "", 0, 1, "Параметры организации", "Параметры организации"},
    {"SPMED", "IDM", "", 0, 1, "Медицинская специальность", "Медицинские специальности"},
    {"spshablon", "IDSH", "", 0, 0, "Код специальности", "Коды специальностей"},
    {"nameTable", "IDNT", "", 0, 0, "Поиск", "Поиск"},
    {"REZVISP", "IDRVI", "", 0, 1, "Результат вступительных испытаний",
     "Результаты вступительных испытаний"},
    {"", "", "", 0, 0, "", ""},
    {"BLANK_DOC", "IDBD", "", 243, 1, "Реестр бланков", "Реестр бланков"},
};

// Returns a copy, or the type's empty value (empty text, 0) for a negative index or one past the
// end, which also covers a list not built yet.
template <typename T>
T At(const std::vector<T>& list, int index)
{
    if (index < 0 || index >= int(list.size()))
        return T{};
    return list[std::size_t(index)];
}

}  // namespace

void BuildCatalogueKeys()
{
    // The columns are collected in local lists and moved into the shared ones at the end, so a
    // failure midway leaves no half-filled list, and a second call replaces the content instead of
    // appending to it.
    std::vector<QString> table, key, detail;
    std::vector<int> filter, nameField;
    for (const Row& r : kRows) {
        table.push_back(QString::fromUtf8(r.table));
        key.push_back(QString::fromUtf8(r.key));
        detail.push_back(QString::fromUtf8(r.detailKey));
        filter.push_back(r.filterList);
        nameField.push_back(r.nameField);
    }
    TableName = std::move(table);
    KeyField = std::move(key);
    DetailKeyField = std::move(detail);
    FilterListKind = std::move(filter);
    NameFieldIndex = std::move(nameField);
}

void BuildDocTemplateNames()
{
    // Sixteen slots give indexes 0 to 15, matching the range DocTemplateName accepts.
    std::vector<QString> names(16);
    const char* kNames[] = {
        "Титул диплома",
        "Титул диплома с отличием",
        "Приложение к диплому",
        "Титул академической справки",
        "Медицинский сертификат",
        "Приложение академической справки",
        "Титул диплома ПК",
        "Приложение к диплому ПК",
        "Удостоверение",
        "Титул свидетельства",
        "Приложение к свидетельству",
    };
    // Names are shifted by one because template positions count from 1: kNames[3], "Титул
    // академической справки", becomes position 4. The bound 11 is the length of kNames and must
    // change with it.
    for (int i = 0; i < 11; ++i)
        names[std::size_t(i + 1)] = QString::fromUtf8(kNames[i]);
    DocTemplateNames = std::move(names);
}

void BuildCatalogueCaptions()
{
    std::vector<QString> item, window;
    for (const Row& r : kRows) {
        item.push_back(QString::fromUtf8(r.item));
        window.push_back(QString::fromUtf8(r.window));
    }
    ItemCaption = std::move(item);
    WindowCaption = std::move(window);
}

void BuildRoleNames()
{
    RoleNames = {QStringLiteral("Администратор"), QStringLiteral("Оператор"),
                 QStringLiteral("Пользователь")};
}

// Each step fills its own lists and reads none of the others.
void BuildAllCatalogues()
{
    BuildCatalogueKeys();
    BuildDocTemplateNames();
    BuildCatalogueCaptions();
    BuildRoleNames();
}

QString CatalogueTableName(int kind) { return At(TableName, kind); }
QString CatalogueKeyField(int kind) { return At(KeyField, kind); }
QString CatalogueDetailKeyField(int kind) { return At(DetailKeyField, kind); }
int CatalogueFilterListKind(int kind) { return At(FilterListKind, kind); }
int CatalogueNameFieldIndex(int kind) { return At(NameFieldIndex, kind); }
QString CatalogueItemCaption(int kind) { return At(ItemCaption, kind); }
QString CatalogueWindowCaption(int kind) { return At(WindowCaption, kind); }

QString DocTemplateName(int position)
{
    if (position < 1 || position > 15)
        return {};
    return At(DocTemplateNames, position);
}

// Compares whole captions, so a final-grades caption with its family word, such as "Итоговые
// оценки документов", gives -1 here; IsFinalGradesWindowCaption recognises those.
int KindOfWindowCaption(const QString& caption)
{
    for (int i = 0; i < int(WindowCaption.size()); ++i)
        if (WindowCaption[std::size_t(i)] == caption)
            return i;
    return -1;
}

// Reads the caption of kind 0 at the time of the call, so BuildCatalogueCaptions must have run;
// before that the result would be just a blank and the word.
QString FinalGradesWindowCaption(int family)
{
    QString word;
    switch (family) {
    case 0: word = QStringLiteral("документов"); break;
    case 2: word = QStringLiteral("переподготовки"); break;
    case 3: word = QStringLiteral("свидетельств"); break;
    default: word = QStringLiteral("академических справок"); break;
    }
    return CatalogueWindowCaption(0) + QLatin1Char(' ') + word;
}

bool IsFinalGradesWindowCaption(const QString& caption)
{
    // One family for each distinct word, with 4 standing for the default branch. A new word in
    // FinalGradesWindowCaption needs its family added here. The bare caption "Итоговые оценки"
    // does not match.
    for (int family : {0, 2, 3, 4})
        if (caption == FinalGradesWindowCaption(family))
            return true;
    return false;
}

QString KeyFieldOfTable(const QString& tableName)
{
    // Upper case on both sides is needed because the stored names are spelled unevenly:
    // "SPSHABLON" finds "spshablon" and gives "IDSH".
    const QString wanted = tableName.toUpper();
    for (int i = 0; i < int(TableName.size()); ++i)
        if (TableName[std::size_t(i)].toUpper() == wanted)
            return At(KeyField, i);
    return {};
}

}  // namespace app
