// The frame-shift window over the in-memory office: loading, arrows applied at once, the page
// edge, a failed step, saving and cancelling.
#include "card/find_card.h"
#include "card/frame_shift_window.h"

#include "platform/office/memory_office.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "shell/window_openers.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace card;

namespace {

// A file that cannot be opened reads as empty, the same as a file with no bytes. The template
// written in SetUp has content, so a template that later went missing would still differ from the
// bytes read before the step under test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test sees the template twice: as real bytes on disk at path, read by ReadAll, and as a
// MemoryText stored in the office under the same path. The window gets the path from
// app::FrameShiftTemplatePath and loads in its constructor, so everything it should find must be
// set before a FrameShiftWindow is made.
class FrameShiftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        // The member office does not get in the way of office:: here, since a name before :: is
        // looked up only among namespaces and types.
        office::SetCurrent(&office);
        path = blankor::test::NewTempDir("tmpl") + "/Диплом.dot";
        // The file has to exist on disk as well as in the office, because the window reports a
        // missing file before it turns to the office.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("template as the user left it\n");
        f.close();
        office::MemoryText doc;
        doc.frames.resize(3);
        // The carriage return after the second text must not reach the list: the window is
        // expected to show "{Номер}".
        const char* texts[] = {"{ФИО}", "{Номер}\r", "{Дата}"};
        for (int i = 0; i < 3; ++i) {
            // Ordinals count from 1 and come back as the item data of the frame list, while the
            // vector and the combo box count from 0.
            doc.frames[i].ordinal = i + 1;
            doc.frames[i].text = QString::fromUtf8(texts[i]);
            // Lefts become 2000, 3000, 4000 and tops 3000, 3500, 4000, so a moved frame can be
            // told from its neighbours by value.
            doc.frames[i].left = 2000 + 1000 * i;
            doc.frames[i].top = 3000 + 500 * i;
            doc.frames[i].width = 4000;
            doc.frames[i].height = 800;
        }
        doc.tables.resize(2);
        // The last number is the table's top. One step of 25 up fits the first table (100 to 75)
        // but not the second, which already stands at 0.
        doc.tables[0].info = {1, "Таблица1", "Дисциплина", 100};
        doc.tables[1].info = {2, "Таблица2", "Итог", 0};
        office.PutText(path, doc);
        app::FrameShiftTemplatePath = path;
        // Starts as true so that a test can see the window set it to false on loading.
        app::DialogResult = true;
    }
    // The office is a member of the fixture and dies with it, so the global pointer to it is
    // dropped first.
    void TearDown() override
    {
        office::SetCurrent(nullptr);
        ui::Dialogs::ClearScript();
    }
    // Positions as the window shows them, which run ahead of the office's stored text until the
    // template is saved.
    static std::vector<int> Lefts(const FrameShiftWindow& w)
    {
        std::vector<int> out;
        for (const auto& f : w.ShownFrames())
            out.push_back(f.left);
        return out;
    }
    static std::vector<int> Tops(const FrameShiftWindow& w)
    {
        std::vector<int> out;
        for (const auto& f : w.ShownFrames())
            out.push_back(f.top);
        return out;
    }
    static QStringList Labels(const FrameShiftWindow& w)
    {
        QStringList out;
        for (QLabel* l : w.Lb)
            out << l->text();
        return out;
    }
    // Each entry reads "text=data", so one comparison covers order, caption and the number carried
    // by the item.
    static QStringList Items(QComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i) + "=" + c->itemData(i).toString();
        return out;
    }

    office::MemoryOffice office;
    QString path;
};

}  // namespace

TEST_F(FrameShiftTest, LoadListsFramesAndTablesAndChoosesAll)
{
    FrameShiftWindow w;
    ASSERT_TRUE(w.Loaded());
    EXPECT_EQ(w.windowTitle(), "Настройка шаблона");
    EXPECT_FALSE(app::DialogResult);
    EXPECT_EQ(Items(w.Cm1[0]), (QStringList{"{ФИО}=1", "{Номер}=2", "{Дата}=3"}));
    EXPECT_EQ(Items(w.Cm1[1]), (QStringList{"Дисциплина=1", "Итог=2"}));
    EXPECT_TRUE(w.Option1[0]->isChecked());
    // With all frames chosen neither list is needed, so both are disabled, yet each already has
    // its first entry selected.
    EXPECT_FALSE(w.Cm1[0]->isEnabled());
    EXPECT_FALSE(w.Cm1[1]->isEnabled());
    EXPECT_EQ(w.Cm1[0]->currentIndex(), 0);
    EXPECT_EQ(w.Cm1[1]->currentIndex(), 0);
    EXPECT_EQ(Labels(w), (QStringList{"", "", "", ""}));
    EXPECT_TRUE(w.Command1->isEnabled());
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
    w.grab().save(blankor::test::TempRoot() + "/frame_shift.png");
}

// A template whose frames and tables the office will not read says so in the office's words.
TEST_F(FrameShiftTest, ATemplateTheOfficeWillNotReadSaysSo)
{
    office.FailRead(office::Error(office::kErrOperation, "Документ не читается"));
    FrameShiftWindow w;
    // The failure is needed only while the constructor loads; it stays set until cleared with
    // nullopt.
    office.FailRead(std::nullopt);
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown().back().text,
              QStringLiteral("Не удалось прочитать рамки, таблицы или поля шаблона: Документ не читается ") +
                  QString::number(office::kErrOperation));
    EXPECT_EQ(ui::Dialogs::Shown().back().icon, ui::Icon::Warning);
    EXPECT_TRUE(Items(w.Cm1[0]).isEmpty());
}

TEST_F(FrameShiftTest, ArrowsMoveAtOnceByOneStep)
{
    FrameShiftWindow w;
    // Every frame, one step left.
    w.Cmd1[0]->click();
    // One step is 25 units and shows as 0,25 on the label: 2000 - 25 = 1975, and likewise for the
    // other two frames.
    EXPECT_EQ(Lefts(w), (std::vector<int>{1975, 2975, 3975}));
    EXPECT_EQ(Labels(w), (QStringList{"< -0,25", "", "", ""}));
    // The step is already in the frames, so nothing is left pending in the shift.
    EXPECT_EQ(w.ShiftX(), 0);
    // One chosen frame, one step down.
    w.Option1[1]->click();
    EXPECT_TRUE(w.Cm1[0]->isEnabled());
    w.Cm1[0]->setCurrentIndex(1);
    w.Cmd1[3]->click();
    // Only the second frame moves, 3500 + 25 = 3525. The labels tell of the last step alone, so
    // the earlier left step disappears from them.
    EXPECT_EQ(Tops(w), (std::vector<int>{3000, 3525, 4000}));
    EXPECT_EQ(Labels(w), (QStringList{"", "", "", "v 0,25"}));
    // A table: no sideways arrows; up moves the chosen table only.
    w.Option1[2]->click();
    EXPECT_FALSE(w.Cmd1[0]->isEnabled());
    EXPECT_FALSE(w.Cmd1[2]->isEnabled());
    EXPECT_TRUE(w.Cm1[1]->isEnabled());
    EXPECT_FALSE(w.Cm1[0]->isEnabled());
    w.Cmd1[1]->click();
    // QAbstractButton::click() does nothing on a disabled button, so the saved left of the first
    // frame stays at 1975.
    w.Cmd1[0]->click();   // refused even when pressed from code
    EXPECT_EQ(Tops(w), (std::vector<int>{3000, 3525, 4000}));
    ASSERT_TRUE(w.Cmd1[3]->isEnabled());
    w.Command1->click();   // Yes by default in the script
    const office::MemoryText* saved = office.Text(path);
    ASSERT_NE(saved, nullptr);
    // One save carries all three steps: the first table at 100 - 25 = 75, the first frame one step
    // left and the second one step down.
    EXPECT_EQ(saved->tables[0].info.top, 75);
    EXPECT_EQ(saved->tables[1].info.top, 0);
    EXPECT_EQ(saved->frames[0].left, 1975);
    EXPECT_EQ(saved->frames[1].top, 3525);
}

TEST_F(FrameShiftTest, AStepPastThePageEdgeIsRefused)
{
    // Text() gives read-only access, so a copy is changed and put back before the window loads it.
    office::MemoryText doc = *office.Text(path);
    doc.frames[0].left = 20;
    office.PutText(path, doc);
    FrameShiftWindow w;
    w.Cmd1[0]->click();
    // 20 - 25 would be -5, past the edge. One frame without room stops the step for all of them,
    // and no label appears.
    EXPECT_EQ(Lefts(w), (std::vector<int>{20, 3000, 4000}));
    EXPECT_EQ(Labels(w), (QStringList{"", "", "", ""}));
    // Only the chosen frame counts.
    w.Option1[1]->click();
    w.Cm1[0]->setCurrentIndex(2);
    w.Cmd1[0]->click();
    EXPECT_EQ(Lefts(w), (std::vector<int>{20, 3000, 3975}));
    // The second table has no space above it to give.
    w.Option1[2]->click();
    w.Cm1[1]->setCurrentIndex(1);
    // The second table's top is 0, so a step up would make it -25.
    w.Cmd1[1]->click();
    EXPECT_EQ(Labels(w), (QStringList{"< -0,25", "", "", ""}));   // the last step made, unchanged
    EXPECT_EQ(w.ShownTables()[1].top, 0);
}

TEST_F(FrameShiftTest, AFailedStepIsNotCarriedOver)
{
    FrameShiftWindow w;
    office.FailMove(office::Error(office::kErrOperation, "Рамка не передвинута"));
    w.Cmd1[3]->click();
    // If the failed step stayed pending, the next click would move the frames by 50, to 3050,
    // instead of to 3025.
    EXPECT_EQ(w.ShiftY(), 0);
    EXPECT_EQ(Tops(w), (std::vector<int>{3000, 3500, 4000}));
    office.FailMove(std::nullopt);
    w.Cmd1[3]->click();
    EXPECT_EQ(Tops(w), (std::vector<int>{3025, 3525, 4025}));
}

TEST_F(FrameShiftTest, SaveAsksKeepsTheOldFileAndReportsErrors)
{
    const QByteArray before = ReadAll(path);
    {
        FrameShiftWindow w;
        w.Cmd1[2]->click();
        // No: nothing saved.
        ui::Dialogs::QueueAnswer(ui::Answer::No);
        w.Command1->click();
        const ui::ShownBox q = ui::Dialogs::Shown().back();
        EXPECT_EQ(q.text, "Вы действительно хотите применить изменения и сохранить шаблон? Текстовые рамки будут "
                          "сдвинуты на выбранное Вами количество милиметров.");
        EXPECT_EQ(q.icon, ui::Icon::Question);
        EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
        // The default button is No, although the script answers Yes when nothing is queued.
        EXPECT_EQ(q.defaultButton, ui::Answer::No);
        EXPECT_TRUE(office.SavedPaths().isEmpty());
        // A file that cannot be written: the error, the template untouched, the window open.
        office.FailSave(office::Error(office::kErrFileAccess, "Файл только для чтения"));
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(ui::Dialogs::Shown().back().text,
                  "Произошла ошибка при сохранении шаблона, возможно он не сохранен, ошибка: 75 Файл только для чтения.");
        EXPECT_EQ(ui::Dialogs::Shown().back().icon, ui::Icon::Warning);
        EXPECT_EQ(ReadAll(path), before);
        // A failed save must leave no backup behind either.
        EXPECT_FALSE(QFile::exists(path + "~"));
        EXPECT_FALSE(app::DialogResult);
        EXPECT_TRUE(w.Loaded());
        // Yes: saved, the old file kept once as "<name>~", the window closed.
        office.FailSave(std::nullopt);
        ui::Dialogs::QueueAnswer(ui::Answer::Yes);
        w.Command1->click();
        EXPECT_EQ(ui::Dialogs::Shown().back().text, "Шаблон успешно сохранен.");
        EXPECT_EQ(ui::Dialogs::Shown().back().icon, ui::Icon::Information);
        EXPECT_TRUE(app::DialogResult);
        EXPECT_FALSE(w.Loaded());
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(ReadAll(path + "~"), before);
        EXPECT_EQ(office.Text(path)->frames[0].left, 2025);
    }
    EXPECT_EQ(office.OpenDocuments(), 0);
}

TEST_F(FrameShiftTest, AReadOnlyTemplateIsRefusedByTheOffice)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QByteArray before = ReadAll(path);
    FrameShiftWindow w;
    w.Cmd1[2]->click();
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    w.Command1->click();
    // Only the beginning up to error number 75 is compared; the wording after it is left open.
    EXPECT_TRUE(ui::Dialogs::Shown().back().text.startsWith(
        "Произошла ошибка при сохранении шаблона, возможно он не сохранен, ошибка: 75 "));
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(app::DialogResult);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(FrameShiftTest, CancelLeavesTheFileAsItWas)
{
    const QByteArray before = ReadAll(path);
    {
        FrameShiftWindow w;
        w.Cmd1[0]->click();
        w.Cmd1[1]->click();
        w.Command2->click();
        EXPECT_FALSE(app::DialogResult);
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // Checked while the window still exists: cancelling itself closes the document, without
        // waiting for the destructor.
        EXPECT_EQ(office.OpenDocuments(), 0);
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(office.SavedPaths().isEmpty());
    // The steps were made on the opened document only, so the office's stored text keeps the first
    // left of 2000.
    EXPECT_EQ(office.Text(path)->frames[0].left, 2000);
}

TEST_F(FrameShiftTest, TemplatesThatCannotBeOpened)
{
    // Missing file: the message, no office call.
    app::FrameShiftTemplatePath = path + ".нет";
    // The office is set to fail here already. Getting the missing-file message instead of error
    // 429 shows that the file is checked first; the failure then serves the next block too.
    office.FailStart(office::Error(office::kErrOfficeMissing, "Офис не запущен"));
    {
        FrameShiftWindow w;
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, "Файл шаблона не найден. Настройка шаблона не может быть произведена.");
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Warning);
        EXPECT_FALSE(w.Loaded());
        EXPECT_FALSE(w.Command1->isEnabled());
    }
    // The office cannot be started: its message, empty lists, nothing to save.
    ui::Dialogs::ClearScript();
    app::FrameShiftTemplatePath = path;
    {
        FrameShiftWindow w;
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, "Офис не запущен 429");
        EXPECT_EQ(ui::Dialogs::Shown()[0].icon, ui::Icon::Information);
        EXPECT_EQ(w.Cm1[0]->count(), 0);
        EXPECT_EQ(w.Cm1[1]->count(), 0);
        EXPECT_FALSE(w.Command1->isEnabled());
        // Calls the handler directly, since click() on the disabled button would not reach it. The
        // handler must refuse by itself, without a question or any other box.
        w.Command1_Click();
        EXPECT_EQ(ui::Dialogs::Shown().size(), 1u);
    }
    // A file the office cannot read is not replaced by an empty document.
    office.FailStart(std::nullopt);
    ui::Dialogs::ClearScript();
    // This file is on disk but was never given to the office with PutText, so it passes the
    // existence check and fails on opening with error 53.
    const QString other = blankor::test::NewTempDir("tmpl") + "/Чужой.dot";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    app::FrameShiftTemplatePath = other;
    FrameShiftWindow w;
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_TRUE(ui::Dialogs::Shown()[0].text.endsWith(" 53"));
    EXPECT_FALSE(w.Command1->isEnabled());
    EXPECT_TRUE(office.SavedPaths().isEmpty());
}

TEST_F(FrameShiftTest, TheOpenerShowsTheWindowModally)
{
    // The openers are shared by the whole program. Emptying them first makes the next check prove
    // that the registration fills this one, and emptying them at the end leaves nothing for later
    // tests.
    shell::Openers() = shell::WindowOpeners{};
    RegisterFindAndFrameShiftOpeners();
    ASSERT_TRUE(bool(shell::Openers().ShowTemplateFrameShift));
    QString caption;
    // The opener does not return until the window closes, so the timer is set beforehand and fires
    // inside the modal loop. The successful save closes the window and ends that loop; the caption
    // stays empty if no modal window came up.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            caption = w->windowTitle();
            if (auto* fs = dynamic_cast<FrameShiftWindow*>(w)) {
                fs->Cmd1[3]->click();
                fs->Command1->click();   // Yes by default in the script
            }
        }
    });
    shell::Openers().ShowTemplateFrameShift();
    EXPECT_EQ(caption, "Настройка шаблона");
    EXPECT_TRUE(app::DialogResult);
    EXPECT_EQ(office.Text(path)->frames[2].top, 4025);
    EXPECT_EQ(office.OpenDocuments(), 0);
    shell::Openers() = shell::WindowOpeners{};
}
