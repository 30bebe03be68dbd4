// The document-output step over the memory office: filled documents, where they go, and every
// refusal leaving no file behind.
#include "print/document_output.h"

#include "data/app_database.h"
#include "data/create_database.h"
#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/program_folder.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using print::PrintRequest;

class DocumentOutputTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        QString path;
        ASSERT_TRUE(CreateNewDatabase(path, 0));
    }
    void SetUp() override
    {
        ui::Dialogs::SetScripted(true);
        ui::Dialogs::ClearScript();
        office::SetCurrent(&memory);
        app::UseOpenOffice = true;
        print::SetWorkstationPrinter(QString());
        opened.clear();
        OfficeDocumentViewer() = [this](const QString& p) {
            opened << p;
            return true;
        };
        QDir(Documents()).removeRecursively();
        QFile::remove(Documents());
        templ = QDir(blankor::test::NewTempDir()).filePath(QStringLiteral("Приложение к диплому о ТПО.ott"));
        QFile f(templ);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        memory.PutText(templ, Supplement());
    }
    void TearDown() override
    {
        office::SetCurrent(nullptr);
        OfficeDocumentViewer() = [](const QString&) { return true; };
    }
    static QString Documents() { return platform::ProgramPath(QStringLiteral("Документы")); }
    static QStringList Files() { return QDir(Documents()).entryList(QDir::Files, QDir::Name); }
    static office::MemoryText Supplement()
    {
        office::MemoryText t;
        t.body << QStringLiteral("Бланк {БЛАНК}, рег. № {РЕГ_НОМЕР}");
        t.frames.push_back(office::FrameInfo{1, QStringLiteral("Рамка1"), QStringLiteral("{ФИО}"), false, 0, 0, 5000, 800});
        office::MemoryTable grades;
        grades.info = office::TableInfo{1, QStringLiteral("Оценки"), QStringLiteral("№"), 0};
        grades.cells = {{QStringLiteral("№"), QStringLiteral("Дисциплина"), QStringLiteral("Оценка")},
                        {QStringLiteral("{№}"), QStringLiteral("{ДИСЦИПЛИНА} / {ДИСЦИПЛИНА_КЗ}"), QStringLiteral("{ОЦЕНКА}")}};
        t.tables.push_back(grades);
        t.background = QStringLiteral("/scan.png");
        t.pages = 2;
        t.rowsPerPage = 40;
        return t;
    }
    PrintRequest Request(int student = 3, int kind = 1) const
    {
        PrintRequest r;
        r.studentId = student;
        r.kindIndex = kind;
        r.templatePath = templ;
        r.blankNumber = QStringLiteral("ТКБ 4000001");
        return r;
    }
    QString LastMessage() const
    {
        auto box = ui::Dialogs::LastShown();
        return box ? box->text : QString();
    }

    office::MemoryOffice memory;
    QString templ;
    QStringList opened;
};

TEST_F(DocumentOutputTest, PreviewSavesTheFilledDocumentAndItsPdfAndOpensIt)
{
    print::TemplateDocumentOutput out;
    ASSERT_TRUE(out.Produce(Request(), nullptr)) << LastMessage().toStdString();
    const QString base = QDir(Documents()).filePath(QStringLiteral("Жумабеков Арман Нурланович Приложение к диплому"));
    EXPECT_EQ(out.SavedFiles(), (QStringList{base + QStringLiteral(".odt"), base + QStringLiteral(".pdf")}));
    EXPECT_EQ(opened, QStringList{base + QStringLiteral(".odt")});
    EXPECT_TRUE(memory.Printed().empty());
    const office::MemoryText* doc = memory.Text(base + QStringLiteral(".odt"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->frames[0].text, QStringLiteral("Жумабеков Арман Нурланович"));
    EXPECT_EQ(doc->body[0], QStringLiteral("Бланк ТКБ 4000001, рег. № 17910"));
    EXPECT_TRUE(doc->background.isEmpty());
    const auto& cells = doc->tables[0].cells;
    ASSERT_EQ(cells.size(), 59u);  // header + 58 grade rows
    EXPECT_EQ(cells[1][0], QStringLiteral("1"));
    EXPECT_FALSE(cells[1][1].contains(QLatin1Char('{')));
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // A second document of the same name takes the first free number.
    ASSERT_TRUE(out.Produce(Request(), nullptr));
    EXPECT_EQ(out.SavedFiles().first(), base + QStringLiteral(" (1).odt"));
}

TEST_F(DocumentOutputTest, APrinterGetsTheDocumentAndWordFormatIsSavedAsDoc)
{
    app::UseOpenOffice = false;
    print::SetWorkstationPrinter(QStringLiteral("Canon_LBP"));
    PrintRequest r = Request();
    r.keepBackground = true;
    print::TemplateDocumentOutput out;
    ASSERT_TRUE(out.Produce(r, nullptr)) << LastMessage().toStdString();
    ASSERT_EQ(memory.Printed().size(), 1u);
    EXPECT_EQ(memory.Printed()[0].printer, QStringLiteral("Canon_LBP"));
    EXPECT_EQ(memory.Printed()[0].document.frames[0].text, QStringLiteral("Жумабеков Арман Нурланович"));
    EXPECT_EQ(memory.Printed()[0].document.background, QStringLiteral("/scan.png"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(out.SavedFiles().first().endsWith(QStringLiteral("Приложение к диплому.doc")));
}

TEST_F(DocumentOutputTest, RefusalsShowTheirMessageAndLeaveNoFile)
{
    struct Case {
        const char* name;
        std::function<void(DocumentOutputTest&, PrintRequest&)> arrange;
        QString message;
    } cases[] = {
        {"missing template", [](DocumentOutputTest&, PrintRequest& r) { r.templatePath += QStringLiteral("x"); },
         QStringLiteral("Файл шаблона не найден: ")},
        {"unknown fields",
         [](DocumentOutputTest& t, PrintRequest&) {
             office::MemoryText s = Supplement();
             s.body << QStringLiteral("{ФАМИЛИЯ} {SPSTUD.NOPE|ДД} {ФИО}");
             t.memory.PutText(t.templ, s);
         },
         QStringLiteral("В шаблоне неизвестные поля: {ФАМИЛИЯ}, {SPSTUD.NOPE|ДД}. Исправьте шаблон.")},
        {"no grades", [](DocumentOutputTest&, PrintRequest& r) { r.kindIndex = 9; },
         QStringLiteral("У студента нет итоговых оценок для этого документа.")},
        {"no office",
         [](DocumentOutputTest& t, PrintRequest&) { t.memory.FailStart(office::Error(office::kErrOfficeMissing, "нет")); },
         OfficeLoadErrorText(QStringLiteral("Writer"))},
        {"documents folder unusable",
         [](DocumentOutputTest&, PrintRequest&) {
             QFile f(Documents());  // a file where the folder should be
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         QStringLiteral("Ошибка: 75 ")},
        {"preview fails after saving",
         [](DocumentOutputTest& t, PrintRequest&) { OfficeDocumentViewer() = [](const QString&) { return false; }; },
         QStringLiteral("Документ не удалось открыть: ")},
    };
    for (const Case& c : cases) {
        SetUp();
        PrintRequest r = Request();
        c.arrange(*this, r);
        const QStringList before = Files();
        print::TemplateDocumentOutput out;
        EXPECT_FALSE(out.Produce(r, nullptr)) << c.name;
        EXPECT_TRUE(LastMessage().startsWith(c.message)) << c.name << ": " << LastMessage().toStdString();
        EXPECT_EQ(Files(), before) << c.name;
        EXPECT_EQ(memory.OpenDocuments(), 0) << c.name;
        memory.FailStart(std::nullopt);
        TearDown();
    }
}

TEST_F(DocumentOutputTest, ATakenPdfNameMovesThePairOn)
{
    QDir().mkpath(Documents());
    QFile f(QDir(Documents()).filePath(QStringLiteral("Жумабеков Арман Нурланович Приложение к диплому.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    print::TemplateDocumentOutput out;
    ASSERT_TRUE(out.Produce(Request(), nullptr));
    EXPECT_TRUE(out.SavedFiles().first().endsWith(QStringLiteral("Приложение к диплому (1).odt")));
}

TEST_F(DocumentOutputTest, AListLongerThanTheBlankAsksAndNoKeepsNothing)
{
    office::MemoryText s = Supplement();
    s.pages = 1;
    s.rowsPerPage = 20;  // 59 rows: three pages; a blank with a grade list has two sides
    memory.PutText(templ, s);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    print::TemplateDocumentOutput out;
    EXPECT_FALSE(out.Produce(Request(), nullptr));
    auto box = ui::Dialogs::LastShown();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, QStringLiteral("Список оценок не помещается на бланке (страниц: 3, на бланке: 2). Продолжить печать?"));
    EXPECT_EQ(box->defaultButton, ui::Answer::No);
    EXPECT_TRUE(Files().isEmpty());
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    EXPECT_TRUE(out.Produce(Request(), nullptr));
    EXPECT_EQ(Files().size(), 2);
}

TEST_F(DocumentOutputTest, InstallMakesTheStepCurrent)
{
    print::SetDocumentOutput(nullptr);
    print::InstallDocumentOutput();
    EXPECT_NE(print::CurrentDocumentOutput(), nullptr);
    print::SetDocumentOutput(nullptr);
}

}  // namespace
