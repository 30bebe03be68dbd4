#pragma once
// Small student and study-group pages with the captions the student rules look for, a fake card
// over them, and a database of the program's own schema with helpers to add groups, students and
// grade rows.
#include "card/card_fields.h"
#include "fake_card.h"
#include "refbook/refbook_fixture.h"

#include <map>
#include <vector>

namespace card::test {

inline constexpr FieldDef kStudentPage0[] = {
    {"! Группа", kList, "IDG", 3, 2, 1, 0},
    {"ФИО в именительном падеже на русском языке:", kHeading, "", 0, 0, 0, 0},
    {"! Фамилия (рус.)", kText, "FAM", 100, 2, 1, 0},
    {"Имя (рус.)", kText, "IM", 100, 2, 0, 0},
    {"Отчество (рус.)", kText, "OTCH", 100, 2, 0, 0},
    {"Пол", kList, "pol", 152, 1, 0, 0},
    {"ФИО в дательном падеже на русском языке:", kHeading, "", 0, 0, 0, 0},
    {"! Фамилия (рус.)", kText, "FamD", 100, 2, 1, 0},
    {"Имя (рус.)", kText, "ImD", 100, 2, 0, 0},
    {"Отчество (рус.)", kText, "OtchD", 100, 2, 0, 0},
};
inline constexpr FieldDef kStudentPage2[] = {
    {"Тип документа", kList, "typeDoc", 150, 2, 0, 0},
    {"Код, серия, номер бланка", kText, "DIPL", 30, 2, 0, 0},
    {"Регистрационный номер", kText, "REGNOM", 30, 2, 0, 0},
    {"Квалификация (если пусто - печатается из групп):", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kMemo, "kvalStud", 0, 2, 0, 0},
    {"(каз.)", kMemo, "kvalStudKZ", 0, 2, 0, 0},
};
inline constexpr FieldDef kStudentPage4[] = {
    {"Регистрационный номер документа", kMemo, "regnomDoc", 30, 1, 0, 0},
    {"Регистрационный номер удостоверения", kMemo, "regnomUd", 30, 1, 0, 0},
};
inline constexpr FieldDef kStudentPage5[] = {
    {"Регистрационный номер свидетельства", kText, "regnomSvid", 30, 2, 0, 0},
};
inline constexpr FieldDef kStudentPage6[] = {
    {"Регистрационный номер сертификата", kMemo, "REGNOMMED", 30, 1, 0, 0},
    {"Серия и номер бланка сертификата", kMemo, "NOMMED", 0, 1, 0, 0},
};
inline constexpr FieldDef kGroupPage0[] = {
    {"! Наименование", kText, "NAIM", 100, 2, 2, 0},
    {"! Специальность", kList, "IDO", 1, 2, 1, 0},
    {"! Наименование специальности (уточненное):", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kMemo, "Spec", 0, 2, 0, 0},
    {"(каз.)", kMemo, "SpecKZ", 0, 2, 0, 0},
    {"! Квалификация (уточненная):", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kMemo, "KVAL", 0, 2, 0, 0},
    {"(каз.)", kMemo, "KVALKZ", 0, 2, 0, 0},
    {"Нормативный срок обучения по очной форме:", kHeading, "", 0, 0, 0, 0},
    {"(рус.)", kText, "NormTime", 100, 2, 0, 0},
    {"(каз.)", kText, "NormTimeKZ", 100, 2, 0, 0},
};

// Field texts of a card by (page, caption): the caption's first row on the page, or the row of
// "(рус.)"-like captions given as "heading|caption".
using FieldTexts = std::map<std::pair<int, QString>, QString>;

class StudentCardTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override { OpenNew(1); }

    static std::map<int, PageTable> StudentPages()
    {
        return {{0, kStudentPage0}, {2, kStudentPage2}, {4, kStudentPage4}, {5, kStudentPage5}, {6, kStudentPage6}};
    }
    // A student card: new (recordId 0), edited or copied; the group list holds the given groups.
    FakeCard StudentCard(int recordId = 0, bool copy = false, std::map<int, PageTable> pages = StudentPages())
    {
        FakeCard c(3, std::move(pages));
        c.recordId = recordId;
        c.copy = copy;
        std::vector<FakeCard::Entry> groups;
        for (const auto& [id, name] : groups_)
            groups.push_back({name, id});
        c.SetList(0, c.Row(0, "! Группа"), groups);
        c.SetList(0, c.Row(0, "Пол"), {{"Женский", 0}, {"Мужской", -1}});
        return c;
    }
    static void ChooseGroup(FakeCard& c, int groupId) { c.SelectListData(0, c.Row(0, "! Группа"), groupId); }

    int AddGroup(const QString& name, bool retrainingPeriod = false)
    {
        Exec("INSERT INTO SPGRUP (NAIM, KVAL, date_S, date_Po) VALUES (?, ?, ?, ?)",
             {dao::FieldValue(name), dao::FieldValue(QStringLiteral("Квалификация ") + name),
              retrainingPeriod ? dao::FieldValue(QDate(2025, 1, 10)) : dao::FieldValue::Null(),
              retrainingPeriod ? dao::FieldValue(QDate(2025, 6, 30)) : dao::FieldValue::Null()});
        const int id = LastId("SPGRUP", "IDG");
        groups_.push_back({id, name});
        return id;
    }
    // A student with the given columns set (column -> value; a Null value stays Null).
    int AddStudent(int group, const QString& fam, const std::map<QString, dao::FieldValue>& columns = {})
    {
        QString names = QStringLiteral("IDG, FAM");
        QString marks = QStringLiteral("?, ?");
        dao::Params params{dao::FieldValue(group), dao::FieldValue(fam)};
        for (const auto& [column, value] : columns) {
            names += QStringLiteral(", ") + column;
            marks += QStringLiteral(", ?");
            params.push_back(value);
        }
        Exec(QStringLiteral("INSERT INTO SPSTUD (%1) VALUES (%2)").arg(names, marks), params);
        return LastId("SPSTUD", "ID");
    }
    QString Column(int student, const QString& column)
    {
        return GetSqlValue(QStringLiteral("SELECT %1 AS v FROM SPSTUD WHERE ID=?").arg(column), "v",
                           {dao::FieldValue(student)})
            .toString();
    }
    static QStringList Texts()
    {
        QStringList t;
        for (const auto& b : ui::Dialogs::Shown())
            t << b.text;
        return t;
    }

    std::vector<std::pair<int, QString>> groups_;
};

// Text of the row of a caption on a page of the fake card ("" when the page lacks it).
inline QString TextOf(const FakeCard& c, int page, const char* caption)
{
    const int row = c.Row(page, QString::fromUtf8(caption));
    return row < 0 ? QString() : c.Text(page, row);
}
inline void SetTextOf(FakeCard& c, int page, const char* caption, const QString& text)
{
    c.SetText(page, c.Row(page, QString::fromUtf8(caption)), text);
}

}  // namespace card::test
