// The record card's load step and pages, offscreen, on databases built by the tests.
#include "card/card_dialog.h"
#include "card/card_openers.h"
#include "card/card_widgets.h"
#include "card/field_tables.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"
#include "shell/window_openers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QTest>

#include "platform/settings/settings_store.h"
#include "platform/ui/twips.h"
#include "support/progress_watch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using card::CardDialog;

// Opens real CardDialog objects on a database from the base fixture, which a test picks with
// OpenNew. The kind, the row and the copy flag reach the card through app globals that Open sets
// before Load.
class CardDialogTest : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        // Scripted mode lets the tests read messages back with LastShown and Shown, with nobody
        // there to press a button.
        ui::Dialogs::SetScripted(true);
        // These globals outlive a test, so a group or row left by one test would otherwise be the
        // starting state of the next.
        app::CurRecordId = 0;
        app::CopyRecordFlag = false;
        app::CurGroupId = 0;
        app::CurGroupListIndex = -1;
        app::ParentRecordId = 0;
        app::CurDocFamily = 0;
        app::UseOpenOffice = false;
    }
    void TearDown() override
    {
        // Hooks are global as well, and a test may install a lambda that refers to its own locals.
        // The reset keeps a later card from calling it after they are gone.
        card::Hooks() = card::CardHooks{};
        DatabaseFixture::TearDown();
    }
    // Opens the card of a kind on a row (0 new); nullptr when the load refused.
    std::unique_ptr<CardDialog> Open(int kind, int id, bool copy = false)
    {
        // Set before the card is made and loaded, since Load takes no arguments.
        app::CurSpravKind = kind;
        app::CurRecordId = id;
        app::CopyRecordFlag = copy;
        auto card = std::make_unique<CardDialog>();
        if (!card->Load())
            return nullptr;
        return card;
    }
};

// Every card of the sample database opens on its first row and on a new row.
TEST_F(CardDialogTest, EveryKindOpensOnTheSampleDatabase)
{
    OpenNew(0);
    for (int kind = 0; kind <= 22; ++kind) {
        // Kinds without a card are passed over; the find card works without a record and has its
        // own test below.
        if (!card::HasCard(kind) || kind == card::kFindCardKind)
            continue;
        SCOPED_TRACE(kind);
        // Two kinds need names given here: the blank card takes both table and key by hand, and
        // kind 0 takes its key by hand but its table from the catalogue.
        const QString table = kind == card::kBlankKind ? QStringLiteral("BLANK") : app::CatalogueTableName(kind);
        const QString key = kind == card::kBlankKind ? QStringLiteral("idbl")
                            : kind == 0              ? QStringLiteral("IDE")
                                                     : app::CatalogueKeyField(kind);
        const int id = LastId(table, key);
        // An empty table leaves no row to edit, and passing 0 would open a new card instead.
        if (id > 0) {
            auto card = Open(kind, id);
            ASSERT_TRUE(card);
            EXPECT_FALSE(card->windowTitle().isEmpty());
        }
        auto fresh = Open(kind, 0);
        ASSERT_TRUE(fresh);
    }
    // Runs only when the variable is set to a folder: the listed cards are opened on the row
    // LastId gives and saved there as pictures. Otherwise the test ends here.
    if (const char* dir = getenv("BLANKOR_CARD_SHOTS")) {
        struct Shot {
            int kind;
            const char* name;
        };
        for (const Shot& s : {Shot{3, "student"}, Shot{4, "group"}, Shot{15, "organisation"}, Shot{11, "templates"},
                              Shot{0, "grade"}, Shot{5, "curriculum"}, Shot{21, "receipt"}}) {
            const QString table = app::CatalogueTableName(s.kind);
            const int id = LastId(table, s.kind == 0 ? QStringLiteral("IDE") : app::CatalogueKeyField(s.kind));
            auto card = Open(s.kind, id);
            ASSERT_TRUE(card) << s.name;
            card->show();
            // The student card is taken tab by tab, giving student_0.png to student_5.png; the
            // other cards give one file, such as group_0.png.
            const int tabs = s.kind == 3 ? 6 : 1;
            for (int t = 0; t < tabs; ++t) {
                if (s.kind == 3)
                    card->TabStrip()->setCurrentIndex(t);
                // Lets the tab change and pending layout and paint events take effect before the
                // picture is taken.
                QApplication::processEvents();
                card->grab().save(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("%1_%2.png").arg(QString::fromLatin1(s.name)).arg(t)));
            }
        }
    }
}

}  // namespace

namespace {

using card::CardDialog;

// A caption of two lines is shown whole: a long one takes more room or a smaller font, never a cut.
TEST_F(CardDialogTest, TwoLineCaptionsShowWhole)
{
    OpenNew(0);
    for (int kind = 0; kind <= 22; ++kind) {
        // A kind whose card does not load gives nullptr and is passed over; this test is about
        // captions and leaves load failures to the test above.
        auto card = Open(kind, 0);
        if (!card)
            continue;
        // Page codes skip 1, and a card that lacks one of these pages has null controls for it.
        for (int code : {0, 2, 3, 4, 5, 6}) {
            const card::PageControls* pc = card->Controls(code);
            if (!pc)
                continue;
            for (std::size_t i = 0; i < pc->label1.size(); ++i) {
                const QLabel* l = pc->label1[i];
                if (!l || !l->wordWrap() || pc->text2[i])   // a memo's caption runs along its box
                    continue;
                // Measures the text wrapped at the label's real width; the height of 10000 is
                // there so as not to limit the result. If the wrapped text needs 40 pixels and the
                // label has 30, the caption is cut and the check fails.
                const QRect need = QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 10000),
                                                                        Qt::TextWordWrap, l->text());
                EXPECT_LE(need.height(), l->height()) << kind << " " << l->text().toStdString();
                // A caption given more room must not start left of its parent's edge, where its
                // beginning would be hidden.
                EXPECT_GE(l->x(), 0) << kind << " " << l->text().toStdString();
            }
        }
    }
}

// No group has the number 987654 here, so Load must refuse for an edit as well as for a copy. The
// two messages differ in one word.
TEST_F(CardDialogTest, MissingRowIsReportedAndTheCardNotShown)
{
    OpenNew(1);
    for (bool copy : {false, true}) {
        // Empties the record of shown dialogs, so that the message read below belongs to this pass
        // and not to the one before.
        ui::Dialogs::ClearScript();
        EXPECT_FALSE(Open(4, 987654, copy));
        ASSERT_TRUE(ui::Dialogs::LastShown());
        EXPECT_EQ(ui::Dialogs::LastShown()->text,
                  QStringLiteral("Не найдена ") + (copy ? QStringLiteral("копируемая") : QStringLiteral("редактируемая")) +
                      QStringLiteral(" запись. Обновите окно (F5), выделите другую строку."));
        EXPECT_FALSE(app::DialogResult);
    }
}

// A new student card takes its group from the opener's list position, its dates and years from
// today, and two of its numbers from a hook.
TEST_F(CardDialogTest, NewStudentStartsWithTheOpenersGroupAndDefaults)
{
    OpenNew(1);
    for (const char* g : {"Г1", "Г2", "Г3"})
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"), {QString::fromUtf8(g), QString::fromUtf8(g)});
    Exec(QStringLiteral("INSERT INTO SPUCH (Naim, NaimKZ) VALUES ('Колледж', 'Колледж')"));
    std::vector<std::pair<int, int>> asked;
    // The hook's answer spells out its arguments, so the fields show which call filled them: for
    // group 2, mode 0 gives N2-0 in row 3 and mode 1 gives N2-1 in row 2.
    card::Hooks().nextDiplomaNumber = [&asked](int group, int mode) {
        asked.emplace_back(group, mode);
        return QStringLiteral("N%1-%2").arg(group).arg(mode);
    };
    // The position counts from 0, so 1 picks the second of the three groups. A card that ignored
    // the opener and took the first would fail.
    app::CurGroupListIndex = 1;
    auto c = Open(3, 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Студент: Новый"));
    EXPECT_EQ(c->ListIndex(0, 0), 1);
    EXPECT_EQ(CardDialog::Tag(c->GetFieldControl(0, 0)), QStringLiteral("1"));
    const int group = int(c->ListItemData(0, 0, 1));
    EXPECT_EQ(c->Date(0, 18), QDate::currentDate().addYears(-19));
    // Today's year less 3, so a card opened in 2024 starts with 2021.
    EXPECT_EQ(c->Text(0, 27), QString::number(QDate::currentDate().year() - 3));
    EXPECT_EQ(c->Date(3, 5), QDate::currentDate());
    EXPECT_EQ(c->Text(2, 3), QStringLiteral("N%1-0").arg(group));
    EXPECT_EQ(c->Text(2, 2), QStringLiteral("N%1-1").arg(group));
    EXPECT_EQ(c->Text(0, 17), QStringLiteral("Женский"));
    EXPECT_EQ(c->Text(2, 26), QStringLiteral("Нет"));
    // Page 3's organisation lists start empty; page 2's at their first entry.
    EXPECT_EQ(c->ListIndex(3, 1), -1);
    EXPECT_EQ(c->ListIndex(3, 3), -1);
    EXPECT_EQ(c->ListIndex(2, 24), 0);
    EXPECT_EQ(c->ListIndex(2, 25), 0);
    EXPECT_FALSE(c->Enabled(2, 7));  // "Дубликат" clear
    // A new card counts as modified from the start, before anything is typed.
    EXPECT_TRUE(c->CardModified());
    // The numbering buttons are shown by tab only.
    EXPECT_FALSE(c->MedButton()->isVisibleTo(c.get()));
}

TEST_F(CardDialogTest, BirthDateOfA29FebruaryTodayFallsOn28February)
{
    // Checks the Qt rule behind the default birth date: 2005 has no 29 February, so addYears moves
    // to the 28th instead of giving an invalid date.
    EXPECT_EQ(QDate(2024, 2, 29).addYears(-19), QDate(2005, 2, 28));
}

TEST_F(CardDialogTest, CaptionCutsTitlesLongerThan40Characters)
{
    OpenNew(1);
    const QString forty(40, QChar(u'Щ'));
    // Forty characters fit whole. The second name has 41, so its title keeps the first 40 and ends
    // in three dots.
    struct Case {
        QString name;
        QString caption;
    } cases[] = {{forty, QStringLiteral("Учебная группа: ") + forty},
                 {forty + QStringLiteral("Ы"), QStringLiteral("Учебная группа: ") + forty + QStringLiteral("...")}};
    for (const Case& k : cases) {
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES (?, ?)"), {k.name, k.name + QStringLiteral("k")});
        auto c = Open(4, LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG")));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->windowTitle(), k.caption);
    }
    // A copy is a new record, so its title says Новый, while the name field still carries all 41
    // characters: the cut touches the title alone.
    auto copy = Open(4, LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG")), true);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->windowTitle(), QStringLiteral("Учебная группа: Новый"));
    EXPECT_EQ(copy->Text(0, 1).size(), 41);
}

TEST_F(CardDialogTest, BuiltInMarksLockTheirCodeOnly)
{
    OpenNew(1);
    // The first code is the Cyrillic letter and the second the Latin one; both lock, as does 5.
    // Code 2 stays open, and so does a copy of a locked mark, because a copy is a new record.
    struct Case {
        const char* code;
        bool copy;
        bool locked;
    } cases[] = {{"х", false, true}, {"x", false, true}, {"5", false, true}, {"2", false, false}, {"х", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Exec(QStringLiteral("INSERT INTO SPBALL (OCEN, NAIM) VALUES (?, 'слово')"), {QString::fromUtf8(k.code)});
        const int id = LastId(QStringLiteral("SPBALL"), QStringLiteral("IDB"));
        auto c = Open(6, id, k.copy);
        ASSERT_TRUE(c);
        auto* code = qobject_cast<QLineEdit*>(c->GetFieldControl(0, 1));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->isReadOnly(), k.locked);
        EXPECT_EQ(code->text(), QString::fromUtf8(k.code));
        // Row 4 holds the mark's wording, which stays editable even when the code in row 1 is
        // read-only.
        auto* word = qobject_cast<QLineEdit*>(c->GetFieldControl(0, 4));
        ASSERT_TRUE(word);
        EXPECT_FALSE(word->isReadOnly());
        // Removes the row before the next case, so the two cases with the Cyrillic letter do not
        // meet in the table.
        Exec(QStringLiteral("DELETE FROM SPBALL WHERE IDB=?"), {id});
    }
}

// What a stored list value selects.
TEST_F(CardDialogTest, StoredListValuesSelectTheirEntries)
{
    OpenNew(1);
    // A non-numeric key, as a file written by another program may hold (the program refuses to store one).
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), "INSERT INTO SPGRUP (NAIM, NAIMKZ, IDX, IDF) VALUES ('Г', 'Г', 0, 'abc')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The student cases need a group to belong to, and the last two cases open this very row, with
    // its IDX of 0 and IDF of abc.
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    // An empty insert means that the row made above is used; an empty shown text means that the
    // text is not compared, just the index and the tag.
    struct Case {
        const char* name;
        int kind;
        QString insert;
        dao::Params params;
        QString table;
        QString key;
        int page;
        int row;
        QString shown;
        int index;
    };
    // For the sex and the discipline type, -1 selects entry 1 and 0 selects entry 0; a Null sex or
    // document type also gives entry 0. The group's level 0 leaves no choice, index -1, whereas
    // its non-numeric key ends at entry 0.
    const Case cases[] = {
        {"male", 3, "INSERT INTO SPSTUD (IDG, FAM, pol) VALUES (?, 'Ф', -1)", {group}, "SPSTUD", "ID", 0, 17, "Мужской", 1},
        {"female", 3, "INSERT INTO SPSTUD (IDG, FAM, pol) VALUES (?, 'Ф', 0)", {group}, "SPSTUD", "ID", 0, 17, "Женский", 0},
        {"sex Null", 3, "INSERT INTO SPSTUD (IDG, FAM, pol) VALUES (?, 'Ф', NULL)", {group}, "SPSTUD", "ID", 0, 17, "Женский", 0},
        {"document type Null", 3, "INSERT INTO SPSTUD (IDG, FAM, typeDoc) VALUES (?, 'Ф', NULL)", {group}, "SPSTUD", "ID", 2, 0,
         "Диплом о тех и проф. образовании", 0},
        {"section heading", 2, "INSERT INTO SPPRED (NAIM, NAIMkz, isNotPred) VALUES ('Раздел', 'Р', -1)", {}, "SPPRED", "IDD", 0, 4,
         "Заголовок раздела (Бөлім тақырып)", 1},
        {"discipline", 2, "INSERT INTO SPPRED (NAIM, NAIMkz, isNotPred) VALUES ('Предмет', 'П', 0)", {}, "SPPRED", "IDD", 0, 4,
         "Дисциплина (Пән)", 0},
        {"blank status 0", 22, "INSERT INTO BLANK (nomser, status) VALUES ('АБ 0000001', 0)", {}, "BLANK", "idbl", 0, 1, "Не выдан", 0},
        {"level 0", 4, "", {}, "SPGRUP", "IDG", 0, 13, "", -1},
        {"not a number", 4, "", {}, "SPGRUP", "IDG", 0, 25, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.insert.isEmpty())
            Exec(k.insert, k.params);
        auto c = Open(k.kind, LastId(k.table, k.key));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->ListIndex(k.page, k.row), k.index);
        if (!k.shown.isEmpty()) {
            EXPECT_EQ(c->Text(k.page, k.row), k.shown);
        }
        EXPECT_EQ(CardDialog::Tag(c->GetFieldControl(k.page, k.row)), QString::number(k.index));
    }
}

// A curriculum row on a section heading has its type in row 3 disabled, and one on a real
// discipline has it enabled. Loading alone must set this, before the user touches the discipline
// list.
TEST_F(CardDialogTest, GradeTypeFollowsItsDiscipline)
{
    OpenNew(1);
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMkz, isNotPred) VALUES ('А раздел', 'Р', -1)"));
    const int heading = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, NAIMkz, isNotPred) VALUES ('Б предмет', 'П', 0)"));
    const int subject = LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Г', 'Г')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    for (const auto& [discipline, enabled] : {std::pair{heading, false}, std::pair{subject, true}}) {
        Exec(QStringLiteral("INSERT INTO SPNAGR (IDG, IDD, Viddokum, OcPONagr) VALUES (?, ?, 0, 0)"), {group, discipline});
        auto c = Open(5, LastId(QStringLiteral("SPNAGR"), QStringLiteral("IDN")));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Enabled(0, 3), enabled);
        EXPECT_EQ(c->ListIndex(0, 0), 0);  // a stored document kind 0 is a real value
    }
    // A list whose text the user emptied has no choice any more.
    auto c = Open(5, LastId(QStringLiteral("SPNAGR"), QStringLiteral("IDN")));
    ASSERT_TRUE(c);
    auto* list = qobject_cast<QComboBox*>(c->GetFieldControl(0, 1));
    ASSERT_TRUE(list && list->isEditable());
    // There must be a choice first, otherwise the -1 below would prove nothing.
    ASSERT_GE(c->ListIndex(0, 1), 0);
    // Qt leaves a combo box's currentIndex alone when its edit text is set, so the card has to
    // look at the text too in order to report no choice.
    list->setEditText(QString());
    EXPECT_EQ(c->ListIndex(0, 1), -1);
    EXPECT_FALSE(c->ListData(0, 1).has_value());
}

// The tick in row 43 is derived on load: a start date sets it and enables the date rows 44 and 45,
// while an end date alone does not.
TEST_F(CardDialogTest, RetrainingPeriodTicksFromItsStartDate)
{
    OpenNew(1);
    struct Case {
        const char* name;
        QString insert;
        bool ticked;
    } cases[] = {
        {"period", "INSERT INTO SPGRUP (NAIM, NAIMKZ, date_S, date_Po) VALUES ('А', 'А', #2020-01-10#, #2020-03-10#)", true},
        {"end only", "INSERT INTO SPGRUP (NAIM, NAIMKZ, date_Po) VALUES ('Б', 'Б', #2020-03-10#)", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Exec(k.insert);
        auto c = Open(4, LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG")));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Checked(0, 43), k.ticked ? 1 : 0);
        EXPECT_EQ(c->Enabled(0, 44), k.ticked);
        EXPECT_EQ(c->Enabled(0, 45), k.ticked);
        if (k.ticked) {
            EXPECT_EQ(c->Date(0, 44), QDate(2020, 1, 10));
        }
        // No medical speciality: its three rows are off.
        EXPECT_FALSE(c->Enabled(0, 37));
        EXPECT_FALSE(c->Enabled(0, 39));
    }
    // A new card starts without the tick and without a choice in row 36, but row 14 begins with
    // today's date.
    auto fresh = Open(4, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Checked(0, 43), 0);
    EXPECT_FALSE(fresh->Enabled(0, 44));
    EXPECT_EQ(fresh->ListIndex(0, 36), -1);
    EXPECT_EQ(fresh->Date(0, 14), QDate::currentDate());
}

TEST_F(CardDialogTest, StoredReceiptShowsItsRangeByBlankPart)
{
    OpenNew(1);
    // The two parts use separate row blocks, 6 to 8 for part 1 and 10 to 12 for part 2, so the
    // same numbers are tried with both.
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        Exec(QStringLiteral("INSERT INTO BLANK_DOC (nom_doc, vidDoc, tipDoc) VALUES ('Н1', 0, ?)"), {part});
        const int receipt = LastId(QStringLiteral("BLANK_DOC"), QStringLiteral("IDBD"));
        // Stored out of order and with gaps, so the range must come from the smallest and the
        // largest number: 7, 3 and 5 show as 0000003 to 0000007.
        for (const char* n : {"АБ 0000007", "АБ 0000003", "АБ 0000005"})
            Exec(QStringLiteral("INSERT INTO BLANK (IDBD, nomser, status) VALUES (?, ?, 0)"), {receipt, QString::fromUtf8(n)});
        auto c = Open(21, receipt);
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->EditingStoredReceipt());
        const int first = part == 1 ? 6 : 10;
        const int other = part == 1 ? 10 : 6;
        EXPECT_EQ(c->Text(0, first), QStringLiteral("АБ"));
        EXPECT_EQ(c->Text(0, first + 1), QStringLiteral("0000003"));
        EXPECT_EQ(c->Text(0, first + 2), QStringLiteral("0000007"));
        EXPECT_EQ(c->Text(0, other), QString());
        // The series of a stored receipt cannot be edited, though the blank kind in row 4 can; the
        // new receipt below has its series enabled.
        EXPECT_FALSE(c->Enabled(0, first));
        EXPECT_TRUE(c->Enabled(0, 4));
        EXPECT_EQ(c->windowTitle(), QStringLiteral("Реестр бланков: Н1"));
    }
    auto fresh = Open(21, 0);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->EditingStoredReceipt());
    EXPECT_TRUE(fresh->Enabled(0, 6));
}

// One record holds two file names, and the flag set before the card opens decides which column row
// 2 is bound to, Tmp1 or oTmp1.
TEST_F(CardDialogTest, TemplateFieldsFollowTheOfficeSuite)
{
    OpenNew(1);
    Exec(QStringLiteral("INSERT INTO SPTPGR (NAIM, Tmp1, oTmp1) VALUES ('Т', 'word.dot', 'office.ott')"));
    const int id = LastId(QStringLiteral("SPTPGR"), QStringLiteral("IDT"));
    for (bool office : {false, true}) {
        app::UseOpenOffice = office;
        auto c = Open(11, id);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->Page(0)[2].field, office ? "oTmp1" : "Tmp1");
        EXPECT_EQ(c->Text(0, 2), office ? QStringLiteral("office.ott") : QStringLiteral("word.dot"));
        EXPECT_TRUE(c->Controls(0)->cmd[2]);
    }
}

TEST_F(CardDialogTest, FindCardStartsWithItsChoices)
{
    OpenNew(1);
    app::SearchCaption = QStringLiteral("Студенты");
    app::SearchSpravKind = 3;
    app::CurRecordId = 5;  // left from an earlier card
    // The row number 5 must have no effect: the find card opens without a recordset, as the last
    // check confirms.
    auto c = Open(18, 5);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Найти: Студенты"));
    EXPECT_EQ(c->OkButton()->text(), QStringLiteral("Найти далее"));
    EXPECT_FALSE(c->Toolbar()->isVisibleTo(c.get()));
    EXPECT_EQ(c->Text(0, 0), QString());
    EXPECT_EQ(c->ListCount(0, 0), 0);
    EXPECT_EQ(c->ListIndex(0, 2), 0);
    EXPECT_EQ(c->Text(0, 3), QStringLiteral("Вперед"));
    EXPECT_EQ(c->Checked(0, 4), 1);
    EXPECT_EQ(c->Checked(0, 5), 1);
    EXPECT_FALSE(c->CardRecordset());
}

// The card mixes two sources: the server and the login come from the settings store, the timeout
// from the stored INF row.
TEST_F(CardDialogTest, OrganisationCardShowsServerTimeoutAndMaskedPassword)
{
    OpenNew(1);
    platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("UpdateServer"), QStringLiteral("https://upd.example"));
    platform::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Логин"), QStringLiteral("operator"));
    // A Null timeout shows as 150, the same value a new card gets at the end of this test.
    Exec(QStringLiteral("UPDATE INF SET TaimOut=NULL"));
    const int id = LastId(QStringLiteral("INF"), QStringLiteral("IDLU"));
    // An id of 0 would open a new card and leave the stored row untested.
    ASSERT_GT(id, 0);
    auto c = Open(15, id);
    ASSERT_TRUE(c);
    auto* server = qobject_cast<QLineEdit*>(c->GetFieldControl(0, 30));
    ASSERT_TRUE(server);
    // The field shows the setting with a fixed path added after a slash, so its text differs from
    // what is stored.
    EXPECT_EQ(server->text(), QStringLiteral("https://upd.example/webservices/update/"));
    EXPECT_TRUE(server->isReadOnly());
    EXPECT_EQ(c->Text(0, 31), QStringLiteral("150"));
    EXPECT_EQ(c->Text(0, 33), QStringLiteral("operator"));
    auto* password = qobject_cast<QLineEdit*>(c->GetFieldControl(0, 34));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // QLineEdit::text returns the real characters whatever the echo mode, so this checks that
    // nothing is filled in, while the check above covers the masking.
    EXPECT_EQ(password->text(), QString());
    auto fresh = Open(15, 0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Text(0, 31), QStringLiteral("150"));
}

TEST_F(CardDialogTest, SpecialityCodeSplitsAtItsFirstBlank)
{
    OpenNew(1);
    // The blank itself stays with the name: 0101000 goes to row 0 and the rest, leading blank
    // included, to row 1, so joining both gives the stored text again. Without a blank the whole
    // value is the code and the name is empty.
    struct Case {
        const char* stored;
        const char* code;
        const char* name;
    } cases[] = {{"0101000 Дошкольное образование", "0101000", " Дошкольное образование"}, {"0102000", "0102000", ""}};
    for (const Case& k : cases) {
        Exec(QStringLiteral("INSERT INTO SPSHABLON (CodNP) VALUES (?)"), {QString::fromUtf8(k.stored)});
        auto c = Open(17, LastId(QStringLiteral("SPSHABLON"), QStringLiteral("IDSH")));
        ASSERT_TRUE(c) << k.stored;
        EXPECT_EQ(c->Text(0, 0), QString::fromUtf8(k.code));
        EXPECT_EQ(c->Text(0, 1), QString::fromUtf8(k.name));
    }
}

TEST_F(CardDialogTest, NullDateAndYearReadBackAsNone)
{
    OpenNew(1);
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Г', 'Г')"));
    // D_R and DocYr are Null while PosYr holds 2015, so one load proves both that a missing year
    // stays blank and that a present one is shown.
    Exec(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, D_R, DocYr, PosYr) VALUES (?, 'Ф', NULL, NULL, 2015)"),
         {LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"))});
    auto c = Open(3, LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID")));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->Date(0, 18));
    EXPECT_EQ(c->Text(0, 18), QString());
    EXPECT_EQ(c->Text(0, 27), QString());
    EXPECT_EQ(CardDialog::Tag(c->GetFieldControl(0, 27)), QString());
    EXPECT_EQ(c->Text(2, 22), QStringLiteral("2015"));
    // The arrows of an empty year start from the current year.
    c->Controls(0)->upDn1[27]->Step(1);
    // The first step fills in the current year without adding to it: in 2024 it gives 2024, not
    // 2025.
    EXPECT_EQ(c->Text(0, 27), QString::number(QDate::currentDate().year()));
}

TEST_F(CardDialogTest, TabsShowOnePageAndItsButton)
{
    OpenNew(1);
    // Installed before the card opens, because a button's enabled state follows its hook: this one
    // is enabled below, and the MedButton, given no hook here, is not.
    card::Hooks().dokPkButton = [](card::CardFields&) {};
    auto c = Open(3, 0);
    ASSERT_TRUE(c);
    c->show();
    struct Case {
        int tab;
        QPushButton* button;
    } cases[] = {{0, nullptr}, {2, nullptr}, {3, c->DokPkButton()}, {4, c->SvidButton()}, {5, c->MedButton()}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tab);
        c->TabStrip()->setCurrentIndex(k.tab);
        // A tab index is not a page code; kPageCodes translates one into the other. Exactly one of
        // the six page frames may be visible.
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(c->Controls(card::kPageCodes[t])->frame->isVisible(), t == k.tab);
        EXPECT_EQ(c->ShownPage(), card::kPageCodes[k.tab]);
        for (QPushButton* b : {c->DokPkButton(), c->SvidButton(), c->MedButton()})
            EXPECT_EQ(b->isVisible(), b == k.button);
        if (k.button) {
            // The three buttons share one place, level with Command1 and 50 twips to its right,
            // which works because no two are visible together.
            EXPECT_EQ(k.button->y(), c->Command1()->y());
            EXPECT_EQ(k.button->x(), c->Command1()->x() + c->Command1()->width() + ui::TwipsToPixelsX(50));
        }
    }
    EXPECT_TRUE(c->DokPkButton()->isEnabled());
    EXPECT_FALSE(c->MedButton()->isEnabled());
    EXPECT_TRUE(c->OkButton()->isEnabled());  // the editing part saves with it
    // Tab follows field order, past headings.
    c->TabStrip()->setCurrentIndex(0);
    // Finds where Tab would go by walking the focus chain. It passes over hidden or disabled
    // widgets, the tab bar, and parents or children of the start, since a combo box or date field
    // contains its own line edit. A focus proxy is returned in place of its owner, and a full
    // round without a match gives nullptr.
    const auto nextStop = [](QWidget* w) {
        for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
            if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled() && !n->isAncestorOf(w) &&
                !w->isAncestorOf(n) && !qobject_cast<QTabBar*>(n))
                return n->focusProxy() ? n->focusProxy() : n;
        return static_cast<QWidget*>(nullptr);
    };
    QWidget* surname = c->GetFieldControl(0, 2);
    EXPECT_EQ(nextStop(surname), c->GetFieldControl(0, 3));
    // Row 5 is passed over, so the stop after row 4 is row 6.
    QWidget* patronymic = c->GetFieldControl(0, 4);
    EXPECT_EQ(nextStop(patronymic), c->GetFieldControl(0, 6));
    QWidget* sex = c->GetFieldControl(0, 17);
    EXPECT_EQ(nextStop(sex), c->GetFieldControl(0, 18));
    // Focus on a hidden page waits for its tab.
    c->Focus(2, 3);
    c->TabStrip()->setCurrentIndex(1);
    // Offscreen there may be no active window and so no focused widget; both sides are then false
    // and the check passes. When something has focus, it must be the field asked for before the
    // tab change.
    EXPECT_EQ(QApplication::focusWidget() == c->GetFieldControl(2, 3) || c->GetFieldControl(2, 3)->hasFocus(),
              QApplication::focusWidget() != nullptr);
}

// The limit restrains typing alone. QLineEdit's own maxLength would cut a long stored value on
// setText, and the card would then show less than the database holds.
TEST(CardWidgets, TypingIsLimitedButAStoredLongTextIsKept)
{
    card::CardLineEdit box;
    box.SetLimit(5);
    box.setText(QStringLiteral("1234567890"));
    EXPECT_EQ(box.text(), QStringLiteral("1234567890"));
    box.setFocus();
    box.end(false);
    // With 10 characters against a limit of 5, typing adds nothing, yet Backspace must still work,
    // although the 9 characters it leaves are above the limit too.
    QTest::keyClicks(&box, QStringLiteral("ab"));
    EXPECT_EQ(box.text(), QStringLiteral("1234567890"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), QStringLiteral("123456789"));
    box.setText(QString());
    QTest::keyClicks(&box, QStringLiteral("abcdefgh"));
    EXPECT_EQ(box.text(), QStringLiteral("abcde"));

    card::CardTextEdit memo;
    // The memo follows the same rule through its own SetText and Text: 11 stored characters
    // survive a limit of 3, and of six typed ones three remain.
    memo.SetLimit(3);
    memo.SetText(QStringLiteral("long stored"));
    EXPECT_EQ(memo.Text(), QStringLiteral("long stored"));
    memo.SetText(QString());
    QTest::keyClicks(&memo, QStringLiteral("abcdef"));
    EXPECT_EQ(memo.Text(), QStringLiteral("abc"));
}

TEST(CardWidgets, DateEditHoldsNoDate)
{
    card::NullableDateEdit date;
    date.SetValue(std::nullopt);
    EXPECT_FALSE(date.Value());
    // A field without a date may show blanks, so the text is trimmed before it is compared.
    EXPECT_EQ(date.text().trimmed(), QString());
    // A very early date is still a real value and must not be read back as no date.
    date.SetValue(QDate(1601, 1, 1));
    EXPECT_EQ(date.Value(), QDate(1601, 1, 1));
    date.SetValue(QDate(9999, 12, 31));
    EXPECT_EQ(date.text(), QStringLiteral("31.12.9999"));
}

// Each digit typed into a date field shows at once where it was typed, whether the day was
// clicked or reached with the keyboard; the date is taken when the year is whole.
TEST(CardWidgets, DateFieldShowsEachTypedDigitAtOnce)
{
    // The second field gives focus somewhere else to rest, so that a click on the date field
    // really brings focus in.
    QWidget window;
    window.resize(300, 80);
    auto* date = new card::NullableDateEdit(&window);
    date->setGeometry(10, 10, 180, 28);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 45, 180, 28);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A part ends when it is full or when no second digit could follow. Typing 15 shows the day as
    // 1 and then 15, but 5 gives 05 at once, because no day starts with 5. So 42 means day 4,
    // month 2, with the year 2008 kept. A dot typed after a part has ended changes nothing.
    const struct {
        const char* name;
        QDate start;
        const char* typed;
        std::vector<const char*> shown;  // after each key
        QDate taken;
    } cases[] = {
        {"15.03.2024 over 18.04.2008", QDate(2008, 4, 18), "15032024",
         {"1.04.2008", "15.04.2008", "15.0.2008", "15.03.2008", "15.03.2", "15.03.20", "15.03.202", "15.03.2024"},
         QDate(2024, 3, 15)},
        {"a day and a month of one digit", QDate(2008, 4, 18), "5.3.1999",
         {"05.04.2008", "05.04.2008", "05.03.2008", "05.03.2008", "05.03.1", "05.03.19", "05.03.199", "05.03.1999"},
         QDate(1999, 3, 5)},
        {"a day above 3 ends its part", QDate(2008, 4, 18), "42",
         {"04.04.2008", "04.02.2008"}, QDate(2008, 2, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool click : {true, false}) {
            SCOPED_TRACE(click ? "the day clicked" : "the day selected from the keyboard");
            ui::Dialogs::ClearScript();
            date->SetValue(c.start);
            if (click) {
                other->setFocus();
                QApplication::processEvents();
                QLineEdit* edit = date->findChild<QLineEdit*>();
                ASSERT_NE(edit, nullptr);
                // Between the day's two digits.
                int x = 0;
                // Moves right pixel by pixel until the cursor position is 1, which puts the click
                // inside the day whatever the font and margins are.
                while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < 1)
                    ++x;
                QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x + 1, edit->height() / 2));
                ASSERT_TRUE(date->hasFocus());
                ASSERT_EQ(date->currentSection(), QDateTimeEdit::DaySection);
            } else {
                date->setFocus(Qt::TabFocusReason);
                date->setSelectedSection(QDateTimeEdit::DaySection);
            }
            const QString typed = QString::fromLatin1(c.typed);
            // There is one expected text per key; a shorter list would make the index below run
            // past its end.
            ASSERT_EQ(std::size_t(typed.size()), c.shown.size());
            for (qsizetype i = 0; i < typed.size(); ++i) {
                QTest::keyClick(date, typed[i].toLatin1());
                EXPECT_EQ(date->text(), QString::fromLatin1(c.shown[std::size_t(i)])) << "after " << i + 1 << " keys";
            }
            // Leaving the field ends the entry, after which the value must be the whole date. The
            // empty dialog record then shows that no message was raised by the half-typed dates.
            QTest::keyClick(date, Qt::Key_Tab);
            EXPECT_EQ(date->Value(), c.taken);
            EXPECT_TRUE(ui::Dialogs::Shown().empty());
        }
    }
}

// A new grade row of a student in a group of thousands: the group's students are read as long work,
// the card starts with the opener's student; "Отмена" in the dialog of that read leaves the card
// unshown.
TEST_F(CardDialogTest, GradeCardOfABigGroupReadsItsStudentsAsLongWork)
{
    OpenNew(1);
    Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, NAIMKZ) VALUES ('Большая', 'Большая')"));
    const int group = LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    // One statement makes 3000 students, Фамилия1 to Фамилия3000, which avoids thousands of single
    // inserts.
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                             "INSERT INTO SPSTUD (IDG, FAM, IM) SELECT " + std::to_string(group) +
                             ", 'Фамилия' || i, 'Имя' FROM n";
    ASSERT_EQ(sqlite3_exec(AppDatabase->Handle(), fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // A student from well inside the group, so the check of the chosen entry cannot pass just
    // because the list starts at its first one.
    const int student = int(GetSqlValue(QStringLiteral("SELECT ID FROM SPSTUD WHERE FAM = 'Фамилия2500'"), QStringLiteral("ID")).toLong());
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read whole");
        // Both are set before the card opens: the group decides which students are listed, and the
        // parent record which of them is chosen.
        app::CurGroupId = group;
        app::ParentRecordId = student;
        QStringList texts;
        blankor::test::WhenProgressShows watch([&](QProgressDialog* dialog) {
            texts << dialog->labelText();
            // The press is posted to the event loop, so it comes after this callback has returned.
            if (cancel)
                QTimer::singleShot(0, dialog, [dialog] { blankor::test::PressCancel(dialog); });
        });
        auto c = Open(0, 0);
        // A single entry means that one progress dialog appeared, in the cancelled pass as well.
        EXPECT_EQ(texts, QStringList{QStringLiteral("Чтение списка...")});
        if (cancel) {
            // Cancelling makes Load refuse, and Open turns that into nullptr, so there is no
            // half-filled card left to inspect.
            EXPECT_FALSE(c);
            continue;
        }
        ASSERT_TRUE(c);
        EXPECT_EQ(c->ListCount(0, 0), 3000);
        EXPECT_EQ(c->ListData(0, 0), std::optional<qint64>(student));
        EXPECT_EQ(c->Text(0, 0), QStringLiteral("Фамилия2500 Имя()"));
    }
}

}  // namespace
