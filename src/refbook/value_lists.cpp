/*
 * Supplies the fixed choice lists behind coded fields, each as one text whose entries are joined
 * by kListSeparator. Short lists are written out here and pass through Join; two long ones come
 * from resource files, read on first use and kept for the run, and the worker professions can be
 * replaced by a file in the program folder. ValueList maps a numeric list kind to its text, and
 * ValueListEntry turns that text and a stored 1-based position back into the entry to show. Since
 * only positions tie stored values to entries, the order inside every list matters as much as its
 * wording.
 */
#include "refbook/value_lists.h"

#include "platform/settings/program_folder.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

#include <array>

namespace refbook {

namespace {

QString Join(std::initializer_list<const char*> entries)
{
    QStringList out;
    for (const char* e : entries)
        out << QString::fromUtf8(e);
    return out.join(kListSeparator);
}

// Returns the non-empty lines of an embedded resource in file order, or an empty list when it
// cannot be opened.
QStringList ReadListResource(const QString& name)
{
    QFile f(QStringLiteral(":/refbook/lists/") + name);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromUtf8(f.readAll());
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting on the line feed leaves the carriage return of a CR LF file at the end of the
        // line, where it would become part of the entry.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines, including the one after a final line feed, take no position: "a", "", "b"
        // gives a = 1 and b = 2.
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

// Country codes of ISO 3166-1 in the order in which citizenship positions were first stored:
// ascending, except that 732 stands before 729, 895 and 896 follow 894, and 728 comes last.
constexpr std::array<const char*, 251> kCountryCodes = {
    "004", "008", "010", "012", "016", "020", "024", "028", "031", "032", "036", "040", "044", "048", "050", "051",
    "052", "056", "060", "064", "068", "070", "072", "074", "076", "084", "086", "090", "092", "096", "100", "104",
    "108", "112", "116", "120", "124", "132", "136", "140", "144", "148", "152", "156", "158", "162", "166", "170",
    "174", "175", "178", "180", "184", "188", "191", "192", "196", "203", "204", "208", "212", "214", "218", "222",
    "226", "231", "232", "233", "234", "238", "239", "242", "246", "248", "250", "254", "258", "260", "262", "266",
    "268", "270", "275", "276", "288", "292", "296", "300", "304", "308", "312", "316", "320", "324", "328", "332",
    "334", "336", "340", "344", "348", "352", "356", "360", "364", "368", "372", "376", "380", "384", "388", "392",
    "398", "400", "404", "408", "410", "414", "417", "418", "422", "426", "428", "430", "434", "438", "440", "442",
    "446", "450", "454", "458", "462", "466", "470", "474", "478", "480", "484", "492", "496", "498", "499", "500",
    "504", "508", "512", "516", "520", "524", "528", "531", "533", "534", "535", "540", "548", "554", "558", "562",
    "566", "570", "574", "578", "580", "581", "583", "584", "585", "586", "591", "598", "600", "604", "608", "612",
    "616", "620", "624", "626", "630", "634", "638", "642", "643", "646", "652", "654", "659", "660", "662", "663",
    "666", "670", "674", "678", "682", "686", "688", "690", "694", "702", "703", "704", "705", "706", "710", "716",
    "724", "732", "729", "740", "744", "748", "752", "756", "760", "762", "764", "768", "772", "776", "780", "784",
    "788", "792", "795", "796", "798", "800", "804", "807", "818", "826", "831", "832", "833", "834", "840", "850",
    "854", "858", "860", "862", "876", "882", "887", "894", "895", "896", "728",
};

}  // namespace

QString GetDpoDocKinds()
{
    return Join({"Удостоверение о повышении квалификации", "Диплом о профессиональной переподготовке",
                 "Свидетельство о повышении квалификации", "Диплом о присвоении квалификации"});
}

QString GetOriginalOrDuplicate() { return Join({"Оригинал", "Дубликат"}); }

// "Нет" is a real entry at position 1, distinct from a stored 0, for which ValueListEntry gives an
// empty text.
QString GetLossProofKinds()
{
    return Join({"Нет", "Справка из органов внутренних дел", "Справка из органов пожарной охраны",
                 "Объявление в газете", "Другое"});
}

QString GetExchangeReasons()
{
    return Join({"Нет", "Обмен по причине порчи", "Обмен по причине наличия недостоверной информации"});
}

QString GetDpoProgramKinds() { return Join({"Повышение квалификации", "Профессиональная переподготовка"}); }

// A comma decides where an entry ends. The long "Сервис, ..." entry is two adjacent literals that
// the compiler joins, so it is the single position 33 and "Сквозные виды ..." is 34; a comma
// between the two halves would push the latter to 35.
QString GetActivityAreas()
{
    return Join({
        "Образование и наука",
        "Здравоохранение",
        "Социальное обслуживание",
        "Культура, искусство",
        "Физическая культура и спорт",
        "Связь, информационные и коммуникационные технологии",
        "Административно-управленческая и офисная деятельность",
        "Финансы и экономика",
        "Юриспруденция",
        "Архитектура, проектирование, геодезия, топография и дизайн",
        "Средства массовой информации, издательство и полиграфия",
        "Обеспечение безопасности",
        "Сельское хозяйство",
        "Лесное хозяйство, охота",
        "Рыбоводство и рыболовство",
        "Строительство и жилищно-коммунальное хозяйство",
        "Транспорт",
        "Добыча, переработка угля, руд и других полезных ископаемых",
        "Добыча, переработка, транспортировка нефти и газа",
        "Электроэнергетика",
        "Легкая и текстильная промышленность",
        "Пищевая промышленность, включая производство напитков и табака",
        "Деревообрабатывающая и целлюлозно-бумажная промышленность, мебельное производство",
        "Атомная промышленность",
        "Ракетно-космическая промышленность",
        "Химическое, химико-технологическое производство",
        "Металлургическое Производство",
        "Производство машин и оборудования",
        "Производство электрооборудования, электронного и оптического оборудования",
        "Судостроение",
        "Автомобилестроение",
        "Авиастроение",
        "Сервис, оказание услуг населению (торговля, техническое обслуживание, ремонт, предоставление "
        "персональных услуг,  услуги гостеприимства, общественное питание и пр.)",
        "Сквозные виды профессиональной деятельности в промышленности",
    });
}

const QStringList& BuiltInSpecialityGroups()
{
    // Read once, on the first call, and then shared by reference for the whole run; an empty
    // result from a failed read is kept as well.
    static const QStringList list = ReadListResource(QStringLiteral("speciality_groups.txt"));
    return list;
}

const QStringList& BuiltInWorkerProfessions()
{
    static const QStringList list = ReadListResource(QStringLiteral("worker_professions.txt"));
    return list;
}

QString GetSpecialityGroups() { return BuiltInSpecialityGroups().join(kListSeparator); }

QString GetWorkerProgramKinds()
{
    return Join({"Программа профессиональной подготовки по профессии рабочего, должности служащего",
                 "Программа переподготовки рабочих, служащих", "Программа повышения квалификации рабочих, служащих"});
}

QString GetWorkerProfessions()
{
    QFile f(platform::ProgramPath(QStringLiteral("spec.txt")));
    if (!f.exists())
        return BuiltInWorkerProfessions().join(kListSeparator);
    // Only a missing file leads to the built-in list. A file that exists but cannot be read gives
    // an empty text, so its positions are not shown with entries of a different list.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return QString();
    // The file was written by Windows programs in the ANSI code page; a file saved as UTF-8
    // (valid UTF-8 throughout) is read as such.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens when the result is converted to QString, so hasError is meaningful only
    // after this line. With the Stateless flag a multi-byte sequence cut off at the end of the
    // file also counts as an error and sends the bytes on to the Windows-1251 branch.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // A byte order mark left in the text would become an invisible first character of entry 1.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder cp1251("windows-1251");
    if (cp1251.isValid())
        return cp1251.decode(bytes);
    return QString::fromLatin1(bytes);
}

// Positions, not labels, are stored: "Нет" takes 1, so the label "1" is position 2 and "A" is 10.
// "B1" stands at both 16 and 18; dropping either would shift the entries after it, for example "C"
// from 19 to 18, and searching by label finds only the first.
QString GetDrivingCategories()
{
    return Join({"Нет", "1", "2", "3", "4", "5", "6", "7", "8", "A", "A1", "AII", "AIII", "AIV", "B", "B1",
                 "BE", "B1", "C", "CE", "C1", "C1E", "D", "DE", "D1", "D1E", "E", "M", "Tm", "Tb", "MMC",
                 "Гидроцикл"});
}

// Codes stay text to keep their leading zeros. The first, "004", is position 1 and the last,
// "728", is position 251; a code added at the end also needs the array size raised.
QString GetCountryCodes()
{
    QStringList out;
    out.reserve(int(kCountryCodes.size()));
    for (const char* c : kCountryCodes)
        out << QLatin1String(c);
    return out.join(kListSeparator);
}

// Accepts the same kinds as the switch in ValueList, and the two must change together. It is also
// how a caller can tell a kind without a list from a list that is empty, since ValueList returns
// an empty text for both.
bool IsValueListKind(int listKind)
{
    switch (listKind) {
    case 231: case 232: case 233: case 234: case 235: case 236: case 237:
    case 240: case 241: case 242: case 246:
        return true;
    default:
        return false;
    }
}

QString ValueList(int listKind)
{
    switch (listKind) {
    case 231: return GetDpoDocKinds();
    case 232: return GetOriginalOrDuplicate();
    case 233: return GetLossProofKinds();
    case 234: return GetExchangeReasons();
    case 235: return GetDpoProgramKinds();
    case 236: return GetActivityAreas();
    case 237: return GetSpecialityGroups();
    case 240: return GetWorkerProgramKinds();
    case 241: return GetWorkerProfessions();
    case 242: return GetDrivingCategories();
    case 246: return GetCountryCodes();
    default: return QString();
    }
}

// With the list of GetOriginalOrDuplicate, position 2 gives "Дубликат", while 0 and 3 give an
// empty text.
QString ValueListEntry(const QString& list, int position)
{
    if (position < 1)
        return QString();
    // The split keeps empty parts, so an empty entry in the middle of a list still holds its
    // position.
    const QStringList parts = list.split(kListSeparator);
    if (position > parts.size())
        return QString();
    return parts.at(position - 1);
}

}  // namespace refbook
