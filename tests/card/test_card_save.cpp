// The page writer and the save sequence of the record card over a database of the program's schema.
#include "card/card_save.h"
#include "card/page_write.h"
#include "card_db_fixture.h"
#include "fake_card.h"

#include "platform/dao/database.h"

using card::test::FakeCard;

namespace {

using namespace card;

// ---- Page writer --------------------------------------------------------------------------------

const FieldDef kStudentFields[] = {
    {"Фамилия", kText, "FAM", 0, 2, 0, 0},          // 0
    {"Группа", kList, "IDG", 0, 2, 0, 0},           // 1
    {"Дубликат", kCheck, "DUBL", 0, 2, 0, 0},       // 2
    {"Дата", kDate, "datePostA", 0, 2, 0, 0},       // 3
    {"Квалификация", kMemo, "kvalStud", 0, 2, 0, 0},  // 4
    {"Заголовок", kHeading, "", 0, 2, 0, 0},         // 5
    {"Без столбца", kText, "", 0, 2, 0, 0},          // 6
    {"Нет такого", kText, "NO_SUCH", 0, 2, 0, 0},    // 7
};

// Runs the page writer alone, without SaveCard, so each test opens the recordset and calls Edit
// and Update itself.
class Writer : public card::test::CardDatabase {};

TEST_F(Writer, StoredValueByKindAndState)
{
    // Each case sets one control on a fresh card, writes the whole page over an existing row and
    // reads back one column. The page also holds a heading, a field without a column and one whose
    // column does not exist, so each pass shows too that the writer steps over these without an
    // error.
    struct Case {
        const char* name;
        int row;
        bool enabled;
        std::function<void(FakeCard&)> set;
        QString column;
        QString stored;  // "<null>" for no value
    };
    // Empty means something different by kind. Text and dates become Null when blank or disabled,
    // a list without a choice or a disabled one stores 0, and a check box stores -1 when ticked, 0
    // when grey and Null when disabled.
    const std::vector<Case> cases = {
        {"text trimmed", 0, true, [](FakeCard& c) { c.SetText(0, 0, QStringLiteral("  Иванов ")); }, "FAM", "Иванов"},
        {"blank text", 0, true, [](FakeCard& c) { c.SetText(0, 0, QStringLiteral("   ")); }, "FAM", "<null>"},
        {"disabled text", 0, false, [](FakeCard& c) { c.SetText(0, 0, QStringLiteral("Иванов")); }, "FAM", "<null>"},
        {"list choice", 1, true, [](FakeCard& c) { c.SetList(0, 1, {{"А", 7}, {"Б", 9}}, 1); }, "IDG", "9"},
        {"no choice", 1, true, [](FakeCard& c) { c.SetList(0, 1, {{"А", 7}}, -1); }, "IDG", "0"},
        {"disabled list", 1, false, [](FakeCard& c) { c.SetList(0, 1, {{"А", 7}}, 0); }, "IDG", "0"},
        {"ticked box", 2, true, [](FakeCard& c) { c.SetChecked(0, 2, 1); }, "DUBL", "-1"},
        {"grey box", 2, true, [](FakeCard& c) { c.SetChecked(0, 2, 2); }, "DUBL", "0"},
        {"disabled box", 2, false, [](FakeCard& c) { c.SetChecked(0, 2, 1); }, "DUBL", "<null>"},
        {"date", 3, true, [](FakeCard& c) { c.SetDate(0, 3, QDate(2024, 6, 30)); }, "datePostA", "2024-06-30"},
        {"no date", 3, true, [](FakeCard& c) { c.SetDate(0, 3, std::nullopt); }, "datePostA", "<null>"},
        {"disabled date", 3, false, [](FakeCard& c) { c.SetDate(0, 3, QDate(2024, 6, 30)); }, "datePostA", "<null>"},
        {"memo with blanks and a line break", 4, true, [](FakeCard& c) { c.SetText(0, 4, QStringLiteral(" Фельдшер\r\n ")); },
         "kvalStud", "Фельдшер\r\n"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Exec(QStringLiteral("DELETE FROM SPSTUD"));
        // All five columns start with a value, so a Null or 0 read back was really written and is
        // not just what an empty row holds. The date literal is in the Access form, month first.
        Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, IDG, DUBL, datePostA, kvalStud) VALUES ('Старый', 5, -1, "
                            "#1/2/2020#, 'Старая')"));
        const int id = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
        FakeCard c(3, {{0, PageTable(kStudentFields)}});
        // The other controls of the new card stay unset, but the column under test depends only on
        // the control the case sets.
        tc.set(c);
        // Set after the value, so a disabled control still contains its text or choice. The
        // expected Null or 0 then comes from the disabled state, not from an empty control.
        c.SetEnabled(0, tc.row, tc.enabled);
        auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM SPSTUD WHERE ID=?"), dao::dbOpenDynaset, {id});
        rs->Edit();
        WriteCardPage(c, 0, *rs);
        rs->Update();
        const dao::FieldValue v =
            GetSqlValue(QStringLiteral("SELECT ") + tc.column + QStringLiteral(" AS v FROM SPSTUD WHERE ID=?"),
                        QStringLiteral("v"), {id});
        // Null is given a text of its own because an empty string would look the same after
        // conversion.
        QString stored = v.isNull() ? QStringLiteral("<null>") : v.toString();
        // Dates are compared in ISO form so that the expected text does not depend on how a value
        // prints a date.
        if (v.isDate())
            stored = v.toDate().toString(Qt::ISODate);
        EXPECT_EQ(stored, tc.stored);
    }
}

TEST_F(Writer, SingleBlankKeepsItsNumberAndPasswordsAreNotWritten)
{
    // The last member of the first field is 1 here, as it is for the number of a single blank in
    // the save tests below. The number must survive the write, while the remark next to it is
    // stored as usual.
    static const FieldDef blank[] = {{"Серия и номер", kText, "nomser", 0, 2, 0, 1}, {"Примечание", kMemo, "comment", 0, 2, 0, 0}};
    Exec(QStringLiteral("INSERT INTO BLANK (nomser, status) VALUES ('АБ 0000001', 0)"));
    const int blankId = LastId(QStringLiteral("BLANK"), QStringLiteral("idbl"));
    FakeCard b(22, {{0, PageTable(blank)}});
    // Both the other text and the disabled state would change an ordinary text column; a disabled
    // one becomes Null in the table above. The stored number has to stay in spite of them.
    b.SetText(0, 0, QStringLiteral("ничего"));
    b.SetEnabled(0, 0, false);
    b.SetText(0, 1, QStringLiteral("Испорчен"));
    auto rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM BLANK WHERE idbl=?"), dao::dbOpenDynaset, {blankId});
    rs->Edit();
    WriteCardPage(b, 0, *rs);
    rs->Update();
    EXPECT_EQ(Value(QStringLiteral("SELECT nomser FROM BLANK WHERE idbl=?"), QStringLiteral("nomser"), {blankId}),
              QStringLiteral("АБ 0000001"));
    EXPECT_EQ(Value(QStringLiteral("SELECT comment FROM BLANK WHERE idbl=?"), QStringLiteral("comment"), {blankId}),
              QStringLiteral("Испорчен"));

    // The second field has kind 5. The writer must leave its column alone although the control
    // holds a new text, so the old value is expected back while the name field is written.
    static const FieldDef user[] = {{"! Имя", kText, "NAIM", 0, 2, 2, 0}, {"Пароль", 5, "PSSW", 15, 2, 0, 0}};
    Exec(QStringLiteral("INSERT INTO USERS (NAIM, PSSW) VALUES ('Оператор', 'тайна')"));
    const int userId = LastId(QStringLiteral("USERS"), QStringLiteral("IDU"));
    FakeCard u(12, {{0, PageTable(user)}});
    u.SetText(0, 0, QStringLiteral("Оператор 2"));
    u.SetText(0, 1, QStringLiteral("новый"));
    rs = AppDatabase->OpenRecordset(QStringLiteral("SELECT * FROM USERS WHERE IDU=?"), dao::dbOpenDynaset, {userId});
    rs->Edit();
    WriteCardPage(u, 0, *rs);
    rs->Update();
    EXPECT_EQ(Value(QStringLiteral("SELECT PSSW FROM USERS WHERE IDU=?"), QStringLiteral("PSSW"), {userId}),
              QStringLiteral("тайна"));
}

// ---- Save sequence ------------------------------------------------------------------------------

const FieldDef kDiscipline[] = {
    {"Наименование дисциплины:", kHeading, "", 0, 2, 0, 0},
    {"! (рус.)", kText, "NAIM", 0, 2, 2, 0},
    {"(каз.)", kText, "NAIMKZ", 0, 2, 2, 0},
};
// Code and name are two fields on the card, but their joined value is what has to be unique. The
// captions are quoted in the messages as they stand, with the "! " in front.
const FieldDef kSpecialityCode[] = {{"! Код", kText, "Cod", 0, 2, 0, 0}, {"! Наименование", kMemo, "NP", 0, 2, 0, 0}};
// The speciality list is row 1, which is where the focus is expected when the save asks for a
// choice.
const FieldDef kGroup[] = {
    {"! Наименование", kText, "NAIM", 100, 2, 2, 0},
    {"Медицинская специальность", kList, "IDM", 0, 2, 0, 0},
};
const FieldDef kOrganisation[] = {{"Офис", kList, "OOo", 0, 2, 0, 0}};
// The number field carries the same last member 1 as in the writer test, so a save of this card
// must not overwrite it.
const FieldDef kBlank[] = {{"Серия и номер", kText, "nomser", 0, 2, 0, 1}, {"Статус", kList, "status", 0, 2, 0, 0}};
const FieldDef kStudent[] = {
    {"Фамилия", kText, "FAM", 0, 2, 0, 0},
    {"Рег. номер мед. сертификата", kText, "REGNOMMED", 0, 2, 0, 0},
};
// Goes on page 2 of the student card while the fields above go on page 0, so a save has to gather
// the numbers from two pages.
const FieldDef kStudentDocument[] = {
    {"Тип документа", kList, "typeDoc", 0, 2, 0, 0},
    {"Регистрационный номер", kText, "REGNOM", 0, 2, 0, 0},
};

// The database comes from the base class. The state member is what SaveCard reads and changes, and
// gtest builds a new fixture for each test, so no flag is carried over from one test to the next.
class Save : public card::test::CardDatabase {
protected:
    int AddDiscipline(const QString& ru)
    {
        // The second name is the first plus " kz", the same pair the Discipline card fills in, so
        // both columns always have a value.
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES (?, ?)"), {ru, ru + QStringLiteral(" kz")});
        return LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    }
    // The id and copy flag choose the kind of save: id 0 is a new row, an id alone an edit, an id
    // with copy a new row made from an old one. It also sets the shared state.modified, so build
    // the card right before the SaveCard it is meant for.
    FakeCard Discipline(int id, bool copy, const QString& ru, bool modified = true)
    {
        FakeCard c(2, {{0, PageTable(kDiscipline)}});
        c.recordId = id;
        c.copy = copy;
        c.SetText(0, 1, ru);
        c.SetText(0, 2, ru + QStringLiteral(" kz"));
        state.modified = modified;
        return c;
    }
    // The argument is put straight after FROM, so callers may add a condition to the table name,
    // as in "SPPRED WHERE NAIM='Физика'".
    int Count(const QString& table) { return GetRecordCount(QStringLiteral("SELECT * FROM ") + table); }
    CardSaveState state;
};

TEST_F(Save, UnchangedRowClosesUnwritten)
{
    const int id = AddDiscipline(QStringLiteral("Химия"));
    app::CurRecordId = id;
    // The card's text differs from the stored one, yet the modified flag is false. SaveCard goes
    // by the flag and does not compare, so the row must keep its old name.
    FakeCard c = Discipline(id, false, QStringLiteral("Физика"), false);
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Close);
    EXPECT_EQ(Value(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), {id}), QStringLiteral("Химия"));
    EXPECT_FALSE(app::DialogResult);
    // An unwritten card must not count as a change, nor report success through DialogResult.
    EXPECT_EQ(app::DataChangeCount, 0);
}

TEST_F(Save, NewEditAndCopy)
{
    const int id = AddDiscipline(QStringLiteral("Химия"));
    // New: the key comes back, the counter passes 30000 and starts again.
    app::DataChangeCount = 30000;
    // The blanks around the name are there to be trimmed; the stored value is compared without
    // them below.
    FakeCard fresh = Discipline(0, false, QStringLiteral("  Физика "));
    EXPECT_EQ(SaveCard(fresh, state), SaveOutcome::Saved);
    const int newId = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    EXPECT_GT(newId, id);
    // The caller learns the new key only from CurRecordId, so it must match the row just inserted.
    EXPECT_EQ(app::CurRecordId, newId);
    EXPECT_TRUE(app::DialogResult);
    // The counter stood at 30000, so one more save brings it back to 0 and not to 30001. The edit
    // that follows then makes it 1.
    EXPECT_EQ(app::DataChangeCount, 0);
    // A successful save clears the flag; each following card therefore sets it again through
    // Discipline.
    EXPECT_FALSE(state.modified);
    EXPECT_EQ(Value(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), {newId}), QStringLiteral("Физика"));

    // Edit: the row itself, the key unchanged.
    app::CurRecordId = id;
    app::DialogResult = false;
    FakeCard edit = Discipline(id, false, QStringLiteral("Химия неорганическая"));
    EXPECT_EQ(SaveCard(edit, state), SaveOutcome::Saved);
    EXPECT_EQ(app::CurRecordId, id);
    EXPECT_EQ(app::DataChangeCount, 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), {id}),
              QStringLiteral("Химия неорганическая"));

    // Copy: a new row, the source untouched.
    const int before = Count(QStringLiteral("SPPRED"));
    FakeCard copy = Discipline(id, true, QStringLiteral("Химия органическая"));
    // The card has the source's id, but the copy flag must turn the save into an insert: one row
    // more, a new CurRecordId, and the source still with the name from the edit above.
    EXPECT_EQ(SaveCard(copy, state), SaveOutcome::Saved);
    EXPECT_EQ(Count(QStringLiteral("SPPRED")), before + 1);
    EXPECT_NE(app::CurRecordId, id);
    EXPECT_EQ(Value(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), {id}),
              QStringLiteral("Химия неорганическая"));
}

TEST_F(Save, VanishedRowGetsTheLockWarningAndCloses)
{
    const int id = AddDiscipline(QStringLiteral("Химия"));
    FakeCard c = Discipline(id, false, QStringLiteral("Физика"));
    // The row goes away after the card was built, as when another user deletes it while the card
    // is open.
    Exec(QStringLiteral("DELETE FROM SPPRED WHERE IDD=?"), {id});
    // The result is Close and not Stay, since there is no row left to save into. The warning is
    // the general one for a locked row, and the card becomes read-only and unmodified.
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Close);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Извините, но эта строка (или соседняя строка) данного справочника "
                                                     "редактируется другим пользователем.")));
    EXPECT_TRUE(state.readOnly);
    EXPECT_FALSE(state.modified);
    EXPECT_FALSE(app::DialogResult);
    // The save must not fall back to inserting the vanished row again as a new one.
    EXPECT_EQ(Count(QStringLiteral("SPPRED WHERE NAIM='Физика'")), 0);
}

TEST_F(Save, SpecialityCodes)
{
    // "01 02" and "Тест" make "0102 Тест".
    FakeCard c(17, {{0, PageTable(kSpecialityCode)}});
    // The blank inside the code is removed, the name is trimmed, and the two are joined with one
    // blank into CodNP.
    c.SetText(0, 0, QStringLiteral("01 02"));
    c.SetText(0, 1, QStringLiteral(" Тест "));
    state.modified = true;
    ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
    const int id = app::CurRecordId;
    EXPECT_EQ(Value(QStringLiteral("SELECT CodNP FROM spshablon WHERE IDSH=?"), QStringLiteral("CodNP"), {id}),
              QStringLiteral("0102 Тест"));

    // The message names both captions because the joined value is compared, not either field
    // alone.
    const QString duplicate = QStringLiteral("Значение полей \"! Код\" и \"! Наименование\" уже имеется в другой строке "
                                             "справочника. Измените введенное значение.");
    struct Case {
        const char* name;
        int id;
        bool copy;
        QString code, title;
        SaveOutcome outcome;
        QString message;
        std::pair<int, int> focus;
    };
    // A row does not count as its own duplicate, so saving it again passes, while a copy with the
    // same id is refused. Typing "01 02" gives the same joined value as "0102" and is refused too.
    // With both fields empty only the first is reported, and a name of blanks counts as empty.
    const std::vector<Case> cases = {
        {"existing code saved again", id, false, "0102 ", "Тест", SaveOutcome::Saved, {}, {-1, -1}},
        {"a copy of it", id, true, "0102", "Тест", SaveOutcome::Stay, duplicate, {0, 0}},
        {"a new one typed with a blank", 0, false, "01 02", "Тест", SaveOutcome::Stay, duplicate, {0, 0}},
        {"both empty", 0, false, "", "", SaveOutcome::Stay,
         QStringLiteral("Необходимо обязательно указать значение поля  \"! Код\"."), {0, 0}},
        {"name empty", 0, false, "03", " ", SaveOutcome::Stay,
         QStringLiteral("Необходимо обязательно указать значение поля  \"! Наименование\"."), {0, 1}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ui::Dialogs::ClearScript();
        FakeCard k(17, {{0, PageTable(kSpecialityCode)}});
        k.recordId = tc.id;
        k.copy = tc.copy;
        k.SetText(0, 0, tc.code);
        k.SetText(0, 1, tc.title);
        // Has to be set for each case, because the successful save in the first one clears it and
        // the next would then close without any check.
        state.modified = true;
        EXPECT_EQ(SaveCard(k, state), tc.outcome);
        if (tc.message.isEmpty()) {
            EXPECT_TRUE(Texts().empty());
        } else {
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_EQ(Texts()[0], tc.message);
        }
        // The pair is page and row. The case that passes expects -1 for both, which means the save
        // moved no focus.
        EXPECT_EQ(k.focused, tc.focus);
    }
    // After one repeated save and four refusals there must still be a single row with this value.
    EXPECT_EQ(Count(QStringLiteral("spshablon WHERE CodNP='0102 Тест'")), 1);
}

TEST_F(Save, GroupWithCertificatesNeedsAMedicalSpeciality)
{
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM) VALUES ('Ф-11')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    const QString info = QStringLiteral(
        "В данной группе есть выпускники, которым выдан медицинский сертификат (поле \"Регистрационный номер "
        "медицинского сертификата\" заполнено у выпускника), поэтому, пожалуйста, выберите медицинскую специальность.");
    struct Case {
        const char* regnommed;  // nullptr: Null
        bool refused;
    };
    // Only a real number holds the group back. "0", an empty text and Null all mean that the
    // graduate has no certificate, so the group can be saved without a speciality.
    for (const Case& tc : {Case{"12", true}, Case{"0", false}, Case{"", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(tc.regnommed ? tc.regnommed : "null");
        // Each pass keeps exactly one graduate in the group, so the result depends on that one
        // value.
        Exec(QStringLiteral("DELETE FROM SPSTUD"));
        Exec(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, REGNOMMED) VALUES (?, 'Иванов', ?)"),
             {group, tc.regnommed ? dao::FieldValue(QString::fromUtf8(tc.regnommed)) : dao::FieldValue::Null()});
        ui::Dialogs::ClearScript();
        FakeCard c(4, {{0, PageTable(kGroup)}});
        c.recordId = group;
        c.SetText(0, 0, QStringLiteral("Ф-11"));
        // The list has an entry to offer but index -1 leaves it unchosen, which is the state being
        // refused.
        c.SetList(0, 1, {{"Лечебное дело", 1}}, -1);
        state.modified = true;
        EXPECT_EQ(SaveCard(c, state), tc.refused ? SaveOutcome::Stay : SaveOutcome::Saved);
        if (tc.refused) {
            ASSERT_EQ(Texts().size(), 1u);
            EXPECT_EQ(Texts()[0], info);
            EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Information);
            EXPECT_EQ(c.focused, std::make_pair(0, 1));
        }
    }
    // A new group is never held back.
    ui::Dialogs::ClearScript();
    // The last pass left the graduate with Null; now the old group would be refused again. The new
    // card has no record id, so that graduate does not concern it.
    Exec(QStringLiteral("UPDATE SPSTUD SET REGNOMMED='12'"));
    FakeCard fresh(4, {{0, PageTable(kGroup)}});
    fresh.SetText(0, 0, QStringLiteral("Ф-12"));
    state.modified = true;
    EXPECT_EQ(SaveCard(fresh, state), SaveOutcome::Saved);
}

TEST_F(Save, SingleBlankIssueDateMovesWhileIssued)
{
    const QDate old(2020, 1, 2);
    // Status 1 and 2 both move the issue date to today, and status 0 leaves the stored one. Each
    // pass inserts its own row, so the old date is there to begin with.
    for (int status : {1, 2, 0}) {
        SCOPED_TRACE(status);
        Exec(QStringLiteral("INSERT INTO BLANK (nomser, status, dateVid) VALUES ('АБ 1', 0, ?)"), {old});
        const int id = LastId(QStringLiteral("BLANK"), QStringLiteral("idbl"));
        FakeCard c(22, {{0, PageTable(kBlank)}});
        c.recordId = id;
        // The number control is disabled and was given no text, yet the stored number must still
        // be there at the end.
        c.SetEnabled(0, 0, false);
        c.SetList(0, 1, {{"Не выдан", 0}, {"Выдан", 1}, {"Списан", 2}}, status);
        state.modified = true;
        ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
        const QDate stored = GetSqlValue(QStringLiteral("SELECT dateVid FROM BLANK WHERE idbl=?"), QStringLiteral("dateVid"), {id}).toDate();
        EXPECT_EQ(stored, status ? QDate::currentDate() : old);
        EXPECT_EQ(Value(QStringLiteral("SELECT nomser FROM BLANK WHERE idbl=?"), QStringLiteral("nomser"), {id}), QStringLiteral("АБ 1"));
    }
}

TEST_F(Save, OrganisationSetsTheOfficeSwitch)
{
    // The test needs the organisation row that a new database already has and does not insert one,
    // hence the ASSERT on its key.
    const int id = LastId(QStringLiteral("INF"), QStringLiteral("IDLU"));
    ASSERT_GT(id, 0);
    struct Case {
        int choice;  // -1 no choice
        bool openOffice;
    };
    // The choice is a list index, not the data: index 1 is the entry with data 2 and switches
    // OpenOffice on. Index 0 and no choice at all both switch it off.
    for (const Case& tc : {Case{1, true}, Case{0, false}, Case{-1, false}}) {
        SCOPED_TRACE(tc.choice);
        // Starts from the opposite of what is expected, so the check passes only if the save
        // really sets the switch.
        app::UseOpenOffice = !tc.openOffice;
        FakeCard c(15, {{0, PageTable(kOrganisation)}});
        c.recordId = id;
        c.SetList(0, 0, {{"Microsoft Office", 1}, {"OpenOffice.org", 2}}, tc.choice);
        state.modified = true;
        ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
        EXPECT_EQ(app::UseOpenOffice, tc.openOffice);
    }
}

TEST_F(Save, StudentNumberKeys)
{
    Exec(QStringLiteral("INSERT INTO SPSTUD (FAM, REGNOMF) VALUES ('Петров', '77')"));
    const int id = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
    struct Case {
        QString regnom, regnommed, regnomf, regnommedf;
    };
    // The cases run on the same row one after another, so the empty one must come first, while the
    // key is still 77. An empty REGNOM keeps the old REGNOMF, but an empty REGNOMMED gives "0".
    // Otherwise the digits are kept as text with their leading zeros: "АБ 00123" gives "00123",
    // and "б/н", having none, gives "0".
    const std::vector<Case> cases = {
        {"", "", "77", "0"},                       // no number: the stored key stays
        {"АБ 00123", "12 345", "00123", "12345"},
        {"А-0012", "б/н", "0012", "0"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.regnom.toStdString());
        // Both pages are needed: the certificate number is read from page 0, the registration
        // number from page 2.
        FakeCard c(3, {{0, PageTable(kStudent)}, {2, PageTable(kStudentDocument)}});
        c.recordId = id;
        c.SetText(0, 0, QStringLiteral("Петров"));
        c.SetText(0, 1, tc.regnommed);
        c.SetList(2, 0, {{"Диплом", 0}}, 0);
        c.SetText(2, 1, tc.regnom);
        state.modified = true;
        ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
        EXPECT_EQ(Value(QStringLiteral("SELECT REGNOMF FROM SPSTUD WHERE ID=?"), QStringLiteral("REGNOMF"), {id}), tc.regnomf);
        EXPECT_EQ(Value(QStringLiteral("SELECT REGNOMMEDF FROM SPSTUD WHERE ID=?"), QStringLiteral("REGNOMMEDF"), {id}),
                  tc.regnommedf);
    }
}

TEST_F(Save, NewGradeAndCurriculumRowsSortByTheirOwnKey)
{
    static const FieldDef grade[] = {{"Дисциплина", kList, "IDD", 0, 2, 0, 0}};
    // VidDokum is one less than the family, except that family 0 stays 0 and does not become -1.
    // So families 0, 1 and 3 are stored as 0, 0 and 2.
    for (int family : {0, 1, 3}) {
        SCOPED_TRACE(family);
        app::CurDocFamily = family;
        FakeCard c(0, {{0, PageTable(grade)}});
        c.SetList(0, 0, {{"Химия", 4}}, 0);
        state.modified = true;
        ASSERT_EQ(SaveCard(c, state), SaveOutcome::Saved);
        const int ide = app::CurRecordId;
        EXPECT_EQ(ide, LastId(QStringLiteral("EXAM"), QStringLiteral("IDE")));
        // SORT must equal the row's own key. Keys grow with each insert, so a new row sorts behind
        // the ones before it.
        EXPECT_EQ(Value(QStringLiteral("SELECT SORT FROM EXAM WHERE IDE=?"), QStringLiteral("SORT"), {ide}), QString::number(ide));
        EXPECT_EQ(Value(QStringLiteral("SELECT VidDokum FROM EXAM WHERE IDE=?"), QStringLiteral("VidDokum"), {ide}),
                  QString::number(family == 0 ? 0 : family - 1));
    }
    // The same rule for a curriculum row, which goes to another table with its own key, SPNAGR and
    // IDN.
    static const FieldDef plan[] = {{"Дисциплина", kList, "IDD", 0, 2, 0, 0}};
    FakeCard p(5, {{0, PageTable(plan)}});
    p.SetList(0, 0, {{"Химия", 4}}, 0);
    state.modified = true;
    ASSERT_EQ(SaveCard(p, state), SaveOutcome::Saved);
    EXPECT_EQ(Value(QStringLiteral("SELECT SORT FROM SPNAGR WHERE IDN=?"), QStringLiteral("SORT"), {app::CurRecordId}),
              QString::number(app::CurRecordId));
}

TEST_F(Save, AFailedStoreRollsEverythingBackAndKeepsTheCardOpen)
{
    const int id = AddDiscipline(QStringLiteral("Химия"));
    // The trigger refuses any update of the table, so the failure comes from the database during
    // the store and not from a check before it.
    Raw("CREATE TRIGGER refuse BEFORE UPDATE ON SPPRED BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    app::CurRecordId = id;
    // An arbitrary value other than 0, to show that a failed save neither raises the counter nor
    // resets it.
    app::DataChangeCount = 5;
    FakeCard c = Discipline(id, false, QStringLiteral("Физика"));
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Stay);
    ASSERT_EQ(Texts().size(), 1u);
    // Everything was rolled back: the message says that nothing changed, not to go and look.
    EXPECT_TRUE(Texts()[0].startsWith(QStringLiteral("Возникла ошибка при сохранении данных. Запись не сохранена: все "
                                                     "изменения отменены, данные в справочнике остались прежними. "
                                                     "Ошибка: ")))
        << Texts()[0].toStdString();
    // The flag stays set so that the card still counts as changed and the next attempt is not
    // taken for an unmodified card.
    EXPECT_TRUE(state.modified);
    EXPECT_FALSE(app::DialogResult);
    EXPECT_EQ(app::DataChangeCount, 5);
    // No transaction may remain open, or later statements would run inside it.
    EXPECT_EQ(AppDatabase->TransactionLevel(), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT NAIM FROM SPPRED WHERE IDD=?"), QStringLiteral("NAIM"), {id}), QStringLiteral("Химия"));

    // A text too long for its column: the same, and a copied student's grades copied in the same
    // transaction are gone with it.
    ui::Dialogs::ClearScript();
    Exec(QStringLiteral("INSERT INTO SPSTUD (FAM) VALUES ('Петров')"));
    const int student = LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
    const int grades = Count(QStringLiteral("EXAM"));
    // Stands in for the copying of grades. It writes through the database it is handed, so its row
    // belongs to the same transaction as the student and has to disappear with it.
    Hooks().copyStudentGrades = [](CardFields&, dao::Database& db, int source, int target) {
        db.Execute(QStringLiteral("INSERT INTO EXAM (ID, IDD) VALUES (?, 1)"), {target});
        return source > 0;
    };
    FakeCard s(3, {{0, PageTable(kStudent)}});
    s.recordId = student;
    s.copy = true;
    // The column takes 100 characters, so 101 is the shortest text that fails.
    s.SetText(0, 0, QString(101, QChar(0x0416)));  // FAM is Text(100)
    state.modified = true;
    app::CurRecordId = student;
    EXPECT_EQ(SaveCard(s, state), SaveOutcome::Stay);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("Запись не сохранена: все изменения отменены")));
    // 3163 is the DAO error for a text too long for its field, which shows that the save failed
    // for the intended reason.
    EXPECT_TRUE(Texts()[0].contains(QStringLiteral("Ошибка: 3163 ")));
    EXPECT_EQ(Count(QStringLiteral("EXAM")), grades);
    EXPECT_EQ(Count(QStringLiteral("SPSTUD")), 1);
    // The key of the copy must not leak out: CurRecordId still names the source after the
    // rollback.
    EXPECT_EQ(app::CurRecordId, student);
}

TEST_F(Save, HooksRunOnTheirCardsAndAFalseCheckStops)
{
    std::vector<QString> calls;
    // Answers false on its first call, when the list holds one entry, and true from the second on.
    // One card can thus be refused and then saved.
    Hooks().checkDisciplineRow = [&](CardFields&) {
        calls.push_back(QStringLiteral("check"));
        return calls.size() > 1;
    };
    const int before = Count(QStringLiteral("SPPRED"));
    FakeCard c = Discipline(0, false, QStringLiteral("Физика"));
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Stay);
    EXPECT_EQ(Count(QStringLiteral("SPPRED")), before);
    // A refusal by the check keeps the flag, so the second SaveCard below works on the same card
    // without setting it again.
    EXPECT_TRUE(state.modified);
    EXPECT_EQ(SaveCard(c, state), SaveOutcome::Saved);
    // One call for each save, so the check was neither skipped nor repeated.
    EXPECT_EQ(calls.size(), 2u);
}

TEST(SaveHelpers, SpecialityCodeAndDigits)
{
    // Blanks inside the code go as well as those around it; in the name only the outer ones are
    // removed.
    EXPECT_EQ(SpecialityCodeValue(QStringLiteral(" 01 02 "), QStringLiteral(" Тест ")), QStringLiteral("0102 Тест"));
    EXPECT_EQ(SpecialityCodeValue(QString(), QStringLiteral("Тест")), QStringLiteral("Тест"));
    // The two empty cases are not alike: an empty code adds no blank before the name, while an
    // empty name leaves the blank after the code.
    EXPECT_EQ(SpecialityCodeValue(QStringLiteral("01"), QString()), QStringLiteral("01 "));
    EXPECT_EQ(RegNumberDigits(QStringLiteral("АБ 00123")), QStringLiteral("00123"));
    // A text without digits gives "0" and not an empty string, the value that the student keys
    // above rely on.
    EXPECT_EQ(RegNumberDigits(QString()), QStringLiteral("0"));
}

}  // namespace
