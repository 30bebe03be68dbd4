/*
 * Checks the value lists that records refer to by position: lists looked up by kind number, the
 * built-in professions and speciality groups, and the professions read from spec.txt. Most checks
 * split the joined string back into entries or ask ValueListEntry for a position counted from 1.
 * The tests guard order as much as content, because a shifted entry would change what a stored
 * position means. The spec.txt test shares one file in the program folder, so it removes it before
 * it starts and again at the end.
 */
#include "refbook/value_lists.h"

#include "platform/settings/program_folder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace refbook;

namespace {

// Empty parts are kept, so a doubled or trailing separator raises the count and fails the size
// checks.
QStringList Parts(const QString& list) { return list.split(kListSeparator); }

// A failed ASSERT leaves just this helper, and the caller goes on. The file closes on return, so
// the bytes are on disk before the list is read.
void WriteSpecTxt(const QByteArray& bytes)
{
    QFile f(platform::ProgramPath(QStringLiteral("spec.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

TEST(ValueLists, FixedLists)
{
    struct Case {
        int kind;
        int count;
        int position;
        const char* entry;
    };
    // Kind 242 has the same text at 16 and 18, so text alone does not identify a position.
    const Case cases[] = {
        {231, 4, 2, "Диплом о профессиональной переподготовке"},
        {232, 2, 2, "Дубликат"},
        {233, 5, 4, "Объявление в газете"},
        {234, 3, 3, "Обмен по причине наличия недостоверной информации"},
        {235, 2, 1, "Повышение квалификации"},
        {236, 34, 27, "Металлургическое Производство"},
        {240, 3, 2, "Программа переподготовки рабочих, служащих"},
        {242, 32, 16, "B1"},
        {242, 32, 18, "B1"},
        {242, 32, 32, "Гидроцикл"},
        {246, 251, 1, "004"},
        {246, 251, 113, "398"},
        {246, 251, 185, "643"},
        {246, 251, 249, "895"},
        {246, 251, 250, "896"},
        {246, 251, 251, "728"},
    };
    for (const auto& c : cases) {
        const QString list = ValueList(c.kind);
        EXPECT_EQ(Parts(list).size(), c.count) << c.kind;
        EXPECT_EQ(ValueListEntry(list, c.position), QString::fromUtf8(c.entry)) << c.kind << " #" << c.position;
    }
    // With 251 codes the valid positions are 1 to 251; one step outside either end gives an empty
    // string.
    EXPECT_TRUE(ValueListEntry(GetCountryCodes(), 0).isEmpty());
    EXPECT_TRUE(ValueListEntry(GetCountryCodes(), 252).isEmpty());
    EXPECT_TRUE(Parts(GetActivityAreas())[32].contains("персональных услуг,  услуги гостеприимства"));
    EXPECT_FALSE(IsValueListKind(243));
}

TEST(ValueLists, CountryCodesAreIsoCodesInShippedOrder)
{
    const QStringList codes = Parts(GetCountryCodes());
    // Ascending, except 732 before 729, and 895, 896, 728 at the end.
    const int i729 = int(codes.indexOf("729"));
    const int i732 = int(codes.indexOf("732"));
    // A missing 732 gives index -1, and -1 + 1 = 0 does not match the place of 729.
    EXPECT_EQ(i732 + 1, i729);
    // Stops at index 247, because indexes 248 to 250 hold the unordered tail 895, 896, 728.
    for (int i = 1; i < 248; ++i) {
        if (i == i732 || i == i729 || i == i729 + 1)
            continue;
        EXPECT_LT(codes[i - 1], codes[i]) << i;
    }
    EXPECT_EQ(codes.last(), "728");
    // removeDuplicates changes the list in place and returns how many it removed, hence the copy.
    QStringList unique = codes;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

TEST(ValueLists, BuiltInLists)
{
    const QStringList professions = BuiltInWorkerProfessions();
    ASSERT_GT(professions.size(), 2);
    EXPECT_EQ(professions.first(), "Авербандщик");
    EXPECT_EQ(professions.last(), "Юстировщик оптических приборов");
    const QStringList groups = BuiltInSpecialityGroups();
    ASSERT_GT(groups.size(), 5);
    EXPECT_EQ(groups.mid(0, 3), (QStringList{"Производство мебели", "Авиационная и ракетно-космическая техника",
                                             "Электронная техника, радиотехника и связь"}));
    EXPECT_EQ(groups.mid(groups.size() - 2),
              (QStringList{"Образование и педагогика", "Пивоваренное и безалкогольное производство"}));
    for (const QStringList& l : {professions, groups})
        for (const QString& e : l) {
            EXPECT_FALSE(e.trimmed().isEmpty());
            EXPECT_FALSE(e.contains(kListSeparator));
        }
}

// Records store positions in these lists: the shipped entries keep theirs (entries may only be
// added after them).
TEST(ValueLists, BuiltInEntriesKeepTheirPositions)
{
    // Hashes just the first count entries: appending passes, while inserting, reordering or
    // rewording among them fails.
    auto digest = [](const QStringList& list, int count) {
        return QCryptographicHash::hash(list.mid(0, count).join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex();
    };
    ASSERT_GE(BuiltInWorkerProfessions().size(), 294);
    EXPECT_EQ(digest(BuiltInWorkerProfessions(), 294), "c9aa8f2f589cbd2f97bde56ffe1a44f942ec2b33");
    ASSERT_GE(BuiltInSpecialityGroups().size(), 71);
    EXPECT_EQ(digest(BuiltInSpecialityGroups(), 71), "c148fc9e48c151e53a6d53fe6d562c53a41ca0d0");
}

TEST(ValueLists, SpecTxtReplacesTheProfessions)
{
    const QString path = platform::ProgramPath(QStringLiteral("spec.txt"));
    QFile::remove(path);
    EXPECT_EQ(ValueListEntry(GetWorkerProfessions(), 1), "Авербандщик");

    // Windows-1251, as Windows programs write it.
    QStringEncoder cp1251("windows-1251");
    WriteSpecTxt(cp1251.encode(QStringLiteral("Токарь/*/Слесарь")));
    // No reload is called between the writes, so the getter has to pick up the new file by itself.
    EXPECT_EQ(Parts(GetWorkerProfessions()), (QStringList{"Токарь", "Слесарь"}));
    // UTF-8; line breaks are no separators.
    WriteSpecTxt(QStringLiteral("Токарь\r\nСлесарь").toUtf8());
    EXPECT_EQ(Parts(GetWorkerProfessions()), (QStringList{"Токарь\r\nСлесарь"}));
    QFile::remove(path);
}
