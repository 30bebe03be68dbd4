#include "print_fixture.h"

#include "data/office_helpers.h"
#include "platform/office/memory_office.h"
#include "platform/settings/program_folder.h"
#include "platform/settings/settings_store.h"
#include "print/document_output.h"
#include "print/placeholders.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace print::test {
namespace {

class DocumentOutputTest : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        office::SetCurrent(&memory);
        app::UseOpenOffice = false;
        // The diploma's title is printed: its blank is issued to the student, and the supplement
        // carries its number.
        Exec("UPDATE SPSTUD SET IM = 'Иван', OTCH = 'Иванович', REGNOM = '17910', DIPL = 'ЖБ 0012345' WHERE ID = ?",
             {s1});
        AddBlank(diplomaReceipt, "ЖБ 0012345", 1);
        Exec("INSERT INTO SPBALL (OCEN, NAIM, NAIMKZ) VALUES ('4', 'хорошо', 'жақсы')");
        const int ball = LastId("SPBALL", "IDB");
        Exec("INSERT INTO SPPRED (NAIM, NAIMKZ) VALUES ('Основы философии', 'Философия негіздері')");
        const int pred = LastId("SPPRED", "IDD");
        for (int i = 1; i <= 3; ++i)
            Exec("INSERT INTO EXAM (ID, SORT, IDD, CH, IDB, VidDokum) VALUES (?, ?, ?, '72', ?, 0)", {s1, i, pred, ball});
        templatePath = QDir(blankor::test::NewTempDir("templ")).filePath("Приложение.dot");
        QFile f(templatePath);
        f.open(QIODevice::WriteOnly);
        office::MemoryText t;
        t.body = {"Студент {ФИО}", "Бланк {БЛАНК}, рег. номер {РЕГ_НОМЕР}"};
        t.tables.push_back({{1, "Оценки", "№", 0},
                            {{"№", "Дисциплина", "Оценка", "Пән"}, {"{№}", "{ДИСЦИПЛИНА}", "{ОЦЕНКА}", "{ДИСЦИПЛИНА_КЗ} {ОЦЕНКА_КЗ}"}}});
        t.background = "/scan.png";
        memory.PutText(templatePath, t);
        OfficeDocumentViewer() = [this](const QString& p) { viewed << p; return true; };
        request.studentId = s1;
        request.kindIndex = 1;
        request.templatePath = templatePath;
        request.blankNumber = "ЖБ 0012345";
    }
    void TearDown() override
    {
        office::SetCurrent(nullptr);
        OfficeDocumentViewer() = nullptr;
        CurrentPrintJob() = &SendToPrinter;
        CurrentPrinterCheck() = &CheckPrinter;
        PrintFixture::TearDown();
    }
    bool Produce(const PrintRequest& r)
    {
        MadeDocument made;
        return step.Produce(r, made, nullptr);
    }
    // The whole print of the request's kind for the first student, the box holding its number.
    bool Run()
    {
        boxes = {};
        boxes.text[0] = request.blankNumber;
        return RunPrintTransaction(request.kindIndex, {s1, false}, boxes, step, request);
    }
    QString Docs() { return platform::ProgramPath("Документы"); }
    QStringList DocFiles() { return QDir(Docs()).entryList(QDir::Files, QDir::Name); }

    office::MemoryOffice memory;
    QString templatePath;
    QStringList viewed;
    PrintRequest request;
    OfficeDocumentOutput step;
};

TEST_F(DocumentOutputTest, FillsSavesBesidePdfAndPreviews)
{
    ASSERT_TRUE(Run()) << ShownTexts().join("\n").toStdString();
    const QString doc = QDir(Docs()).filePath("Иванов Иван Иванович Приложение к диплому.doc");
    EXPECT_EQ(DocFiles(), (QStringList{"Иванов Иван Иванович Приложение к диплому.doc",
                                       "Иванов Иван Иванович Приложение к диплому.pdf"}));
    const office::MemoryText* saved = memory.Text(doc);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, (QStringList{"Студент Иванов Иван Иванович", "Бланк ЖБ 0012345, рег. номер 17910"}));
    ASSERT_EQ(saved->tables[0].cells.size(), 4u);
    EXPECT_EQ(saved->tables[0].cells[3],
              (QStringList{"3", "Основы философии", "хорошо", "Философия негіздері жақсы"}));
    EXPECT_TRUE(saved->background.isEmpty());
    EXPECT_EQ(viewed, QStringList{doc});
    EXPECT_TRUE(memory.Printed().empty());
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // A second print takes the next free name and keeps the scan when asked.
    request.keepBackground = true;
    ASSERT_TRUE(Run()) << ShownTexts().join("\n").toStdString();
    const QString second = QDir(Docs()).filePath("Иванов Иван Иванович Приложение к диплому (2).doc");
    EXPECT_TRUE(DocFiles().contains("Иванов Иван Иванович Приложение к диплому (2).doc"));
    ASSERT_TRUE(memory.Text(second));
    EXPECT_EQ(memory.Text(second)->background, "/scan.png");

    // A printer while the print service is down: refused before anything is made or reserved,
    // the office is not asked to print, the message says the service does not answer.
    request.printer = "Канцелярия";
    const QStringList before = DocFiles();
    EXPECT_FALSE(Run());
    EXPECT_TRUE(memory.Printed().empty());
    EXPECT_EQ(ShownTexts().value(0), "Документ не напечатан. Служба печати не отвечает, принтер \"Канцелярия\" "
                                     "недоступен. Проверьте, что служба печати (CUPS) запущена, или выберите другой "
                                     "принтер в окне \"Параметры печати\".");
    EXPECT_EQ(DocFiles(), before);
    EXPECT_EQ(memory.OpenDocuments(), 0);
}

TEST_F(DocumentOutputTest, PreviewThatCannotBeShownKeepsTheSavedDocument)
{
    // No program on the desktop opens the document: it is made all the same, stays in
    // "Документы" with its PDF, and the message names the file.
    OfficeDocumentViewer() = [this](const QString& p) { viewed << p; return false; };
    EXPECT_TRUE(Run());
    const QString doc = QDir(Docs()).filePath("Иванов Иван Иванович Приложение к диплому.doc");
    EXPECT_EQ(DocFiles(), (QStringList{"Иванов Иван Иванович Приложение к диплому.doc",
                                       "Иванов Иван Иванович Приложение к диплому.pdf"}));
    EXPECT_EQ(viewed, QStringList{doc});
    EXPECT_EQ(ShownTexts().value(0), "Документ сохранен, но не открыт: " + doc +
                                         ". Откройте его из папки \"Документы\".");
    EXPECT_EQ(memory.OpenDocuments(), 0);
}

TEST_F(DocumentOutputTest, AFailedPrintJobTakesTheDocumentAndTheBlankBack)
{
    // A reprint: the student holds the issued "АА 7"; "АА 9" replaces it, then the printer fails.
    office::MemoryText t;
    t.body = {"{ФИО}: {БЛАНК}"};
    memory.PutText(templatePath, t);
    AddBlank(diplomaReceipt, "АА 7", 1);
    Exec("UPDATE BLANK SET comment = 'выдан 01.02.2025' WHERE nomser = 'АА 7'");
    Exec("UPDATE SPSTUD SET DIPL = 'АА 7' WHERE ID = ?", {s1});
    QStringList sentPdfs;
    CurrentPrinterCheck() = [](const QString&, QWidget*) { return true; };
    CurrentPrintJob() = [&](const MadeDocument& made, const QString& printer, QWidget*) {
        if (QFile::exists(made.pdf) && QFile::exists(made.document) && Status("АА 9") == 1)
            sentPdfs << made.pdf;
        ui::Dialogs::Message("Принтер " + printer + " не отвечает.");
        return false;
    };
    request.kindIndex = 0;
    request.blankNumber = "АА 9";
    request.printer = "Канцелярия";
    EXPECT_FALSE(Run());
    ASSERT_EQ(sentPdfs.size(), 1);
    EXPECT_TRUE(sentPdfs[0].endsWith("/Документы/Иванов Иван Иванович Титул диплома.pdf")) << sentPdfs[0].toStdString();
    EXPECT_EQ(ShownTexts(), QStringList{"Принтер Канцелярия не отвечает."});
    EXPECT_TRUE(DocFiles().isEmpty()) << DocFiles().join(", ").toStdString();
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_TRUE(GetSqlValue("SELECT dateVid FROM BLANK WHERE nomser = 'АА 9'", "dateVid").isNull());
    EXPECT_EQ(Status("АА 7"), 1);
    EXPECT_EQ(Comment("АА 7"), "выдан 01.02.2025");
    EXPECT_EQ(Field(s1, "DIPL"), "АА 7");
    EXPECT_TRUE(platform::ReadSetting("User", "DIPL").isEmpty());
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // The printer back: the same blank is taken and the old one written off.
    CurrentPrintJob() = [](const MadeDocument&, const QString&, QWidget*) { return true; };
    ui::Dialogs::ClearScript();
    EXPECT_TRUE(Run()) << ShownTexts().join("\n").toStdString();
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_EQ(Status("АА 7"), 2);
    EXPECT_EQ(Field(s1, "DIPL"), "АА 9");
    EXPECT_EQ(DocFiles().size(), 2);
}

TEST_F(DocumentOutputTest, RefusalsLeaveNoFile)
{
    // Unknown placeholders.
    office::MemoryText bad;
    bad.body = {"{ФИО} {ФАМИЛИЯ} {SPSTUD.НЕТ}"};
    memory.PutText(templatePath, bad);
    EXPECT_FALSE(Produce(request));
    EXPECT_EQ(ShownTexts().value(0), "В шаблоне неизвестные поля: {ФАМИЛИЯ}, {SPSTUD.НЕТ}. Исправьте шаблон.");
    EXPECT_TRUE(DocFiles().isEmpty());
}

TEST_F(DocumentOutputTest, NoGradesMissingTemplateAndFailingSave)
{
    Exec("DELETE FROM EXAM");
    EXPECT_FALSE(Produce(request));
    EXPECT_EQ(ShownTexts().value(0), "У студента нет итоговых оценок для этого документа.");

    ui::Dialogs::ClearScript();
    PrintRequest missing = request;
    missing.templatePath = "/нет/такого.dot";
    EXPECT_FALSE(Produce(missing));
    EXPECT_EQ(ShownTexts().value(0), "Файл шаблона не найден: /нет/такого.dot");

    ui::Dialogs::ClearScript();
    Exec("INSERT INTO EXAM (ID, SORT, VidDokum) VALUES (?, 1, 0)", {s1});
    memory.FailSave(office::Error(office::kErrFileAccess, "Диск защищен от записи"));
    EXPECT_FALSE(Produce(request));
    EXPECT_EQ(ShownTexts().value(0), "Документ не подготовлен: 75 Диск защищен от записи");
    EXPECT_TRUE(DocFiles().isEmpty());
    EXPECT_EQ(memory.OpenDocuments(), 0);

    // "Документы" cannot be written (here a file stands in its place).
    ui::Dialogs::ClearScript();
    memory.FailSave(std::nullopt);
    QDir(Docs()).removeRecursively();
    {
        QFile blocker(Docs());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(Produce(request));
    EXPECT_TRUE(ShownTexts().value(0).startsWith("Документ не подготовлен: 75 ")) << ShownTexts().value(0).toStdString();
    EXPECT_EQ(memory.OpenDocuments(), 0);
    QFile::remove(Docs());

    ui::Dialogs::ClearScript();
    memory.FailStart(office::Error(office::kErrOfficeMissing, "нет"));
    EXPECT_FALSE(Produce(request));
    EXPECT_EQ(ShownTexts().value(0), "Документ не подготовлен: 429 нет");
}

// The office ends while the title is filled (killed): its message names the cause the log keeps,
// and by the time it is up the register and the student's row are back as they were, so that a
// program ended meanwhile leaves no blank issued for a document that does not exist.
TEST_F(DocumentOutputTest, AnOfficeThatEndedIsToldWithItsCauseOnceTheRegisterIsBack)
{
    AddBlank(diplomaReceipt, "АА 7", 1);
    Exec("UPDATE SPSTUD SET DIPL = 'АА 7' WHERE ID = ?", {s1});
    const QString cause = "Не удалось запустить LibreOffice: программа прервана (сигнал 9)";
    memory.FailStart(office::Error(office::kErrOfficeMissing, cause));
    request.kindIndex = 0;
    request.blankNumber = "АА 9";
    ui::Dialogs::SetScripted(false);
    QString message;
    int newBlank = -1, oldBlank = -1;
    QString held;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && message.isEmpty()) {
                message = box->text();
                newBlank = Status("АА 9");
                oldBlank = Status("АА 7");
                held = Field(s1, "DIPL");
                box->accept();
            }
    });
    watcher.start(20);
    EXPECT_FALSE(Run());
    watcher.stop();
    ui::Dialogs::SetScripted(true);
    EXPECT_EQ(message, "Документ не подготовлен: 429 " + cause);
    EXPECT_EQ(newBlank, 0);
    EXPECT_EQ(oldBlank, 1);
    EXPECT_EQ(held, "АА 7");
    EXPECT_TRUE(Comment("АА 7").isEmpty());
    QFile log(platform::ProgramPath("logger"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("Документ не подготовлен: 429 " + cause)) << logged.toStdString();
    EXPECT_TRUE(logged.contains("Документ не напечатан: бланк \"АА 9\" возвращен в реестр")) << logged.toStdString();
}

TEST_F(DocumentOutputTest, TooLongListAsksAndNoStops)
{
    office::MemoryText t;
    t.tables.push_back({{1, "Оценки", "", 0}, {{"{№}", "{ДИСЦИПЛИНА}"}}});
    t.rowsPerPage = 1;
    memory.PutText(templatePath, t);
    ui::Dialogs::QueueAnswer(ui::Answer::No);
    EXPECT_FALSE(Produce(request));
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text,
              "Список оценок не помещается на бланке (страниц: 3, на бланке: 2). Продолжить печать?");
    EXPECT_EQ(ui::Dialogs::LastShown()->defaultButton, ui::Answer::No);
    EXPECT_TRUE(DocFiles().isEmpty());
    ui::Dialogs::QueueAnswer(ui::Answer::Yes);
    EXPECT_TRUE(Produce(request));
}

TEST_F(DocumentOutputTest, AnEarlierDocumentsPdfIsNeitherOverwrittenNorRemoved)
{
    ASSERT_TRUE(Produce(request));  // "<name>.doc" and "<name>.pdf"
    const QString pdf = QDir(Docs()).filePath(DocFiles().filter(".pdf").value(0));
    auto pdfText = [&] {
        QFile f(pdf);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("earlier");
    }
    // The Writer document of the same name is free; its PDF is not.
    app::UseOpenOffice = true;
    OfficeDocumentViewer() = [](const QString&) { return true; };
    ASSERT_TRUE(Produce(request));
    EXPECT_EQ(pdfText(), "earlier");
    EXPECT_EQ(DocFiles().filter(" (2).").size(), 2) << DocFiles().join(", ").toStdString();
}

// Placeholders joined by a comma are a list: a value left empty takes its comma with it, a list
// of empty values prints nothing; in the body, in frames and in a grade row alike.
TEST_F(DocumentOutputTest, AnEmptyValueOfAListLeavesNoComma)
{
    Exec("INSERT INTO SPVDOC (NAIM, NAIMKZ) VALUES ('Аттестат', 'Аттестат кз')");
    const int kind = LastId("SPVDOC", "IDV");
    office::MemoryText t;
    t.body = {"Предыдущий документ об образовании: {SPVDOC.NAIM}, {SPSTUD.DocYr}",
              "Три: {SPSTUD.IM}, {SPVDOC.NAIM}, {SPSTUD.DocYr}.", "Не список: {SPSTUD.DocYr},{SPVDOC.NAIM}"};
    t.frames.push_back({});
    t.frames[0].text = "Бұрынғы білімі туралы құжат: {SPVDOC.NAIMKZ}, {SPSTUD.DocYr}";
    t.tables.push_back({{1, "Оценки", "", 0}, {{"{№}", "{ДИСЦИПЛИНА}, {ЧАСЫ}, {SPSTUD.DocYr}"}}});
    memory.PutText(templatePath, t);
    const struct {
        dao::FieldValue kind, year;
        QStringList body;
        QString frame, cell;
    } cases[] = {
        {dao::FieldValue::Null(), dao::FieldValue::Null(),
         {"Предыдущий документ об образовании: ", "Три: Иван.", "Не список: ,"},
         "Бұрынғы білімі туралы құжат: ", "Основы философии, 72"},
        {kind, dao::FieldValue::Null(),
         {"Предыдущий документ об образовании: Аттестат", "Три: Иван, Аттестат.", "Не список: ,Аттестат"},
         "Бұрынғы білімі туралы құжат: Аттестат кз", "Основы философии, 72"},
        {dao::FieldValue(0), dao::FieldValue(2019),
         {"Предыдущий документ об образовании: 2019", "Три: Иван, 2019.", "Не список: 2019,"},
         "Бұрынғы білімі туралы құжат: 2019", "Основы философии, 72, 2019"},
        {kind, dao::FieldValue(2019),
         {"Предыдущий документ об образовании: Аттестат, 2019", "Три: Иван, Аттестат, 2019.", "Не список: 2019,Аттестат"},
         "Бұрынғы білімі туралы құжат: Аттестат кз, 2019", "Основы философии, 72, 2019"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.value(0).toStdString());
        Exec("UPDATE SPSTUD SET IDV = ?, DocYr = ? WHERE ID = ?", {c.kind, c.year, s1});
        MadeDocument made;
        ASSERT_TRUE(step.Produce(request, made, nullptr)) << ShownTexts().join("\n").toStdString();
        const office::MemoryText* saved = memory.Text(made.document);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->body, c.body);
        ASSERT_EQ(saved->frames.size(), 1u);
        EXPECT_EQ(saved->frames[0].text, c.frame);
        ASSERT_EQ(saved->tables[0].cells.size(), 3u);
        EXPECT_EQ(saved->tables[0].cells[0].value(1), c.cell);
    }
}

// Stored texts that look like placeholders or markup print exactly as stored: in a field of the
// body, in a list and in a grade row.
TEST_F(DocumentOutputTest, StoredTextsPrintAsStored)
{
    const QString subject = "Предмет <x> & {NAIM} ${1} %1 {ФИО} {№}";
    Exec("UPDATE SPPRED SET NAIM = ?, NAIMKZ = ?", {subject, QString("Пән {ДИСЦИПЛИНА_КЗ} \\1 &amp;")});
    Exec("UPDATE SPSTUD SET FAM = ? WHERE ID = ?", {QString("Иванов {БЛАНК} $1 <b>"), s1});
    Exec("INSERT INTO SPVDOC (NAIM, NAIMKZ) VALUES ('Аттестат {SPSTUD.DocYr} %1', 'А')");
    Exec("UPDATE SPSTUD SET IDV = ?, DocYr = NULL WHERE ID = ?", {LastId("SPVDOC", "IDV"), s1});
    office::MemoryText t = *memory.Text(templatePath);
    t.body << "Предыдущий: {SPVDOC.NAIM}, {SPSTUD.DocYr}";
    memory.PutText(templatePath, t);
    MadeDocument made;
    ASSERT_TRUE(step.Produce(request, made, nullptr)) << ShownTexts().join("\n").toStdString();
    const office::MemoryText* saved = memory.Text(made.document);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->body, (QStringList{"Студент Иванов {БЛАНК} $1 <b> Иван Иванович",
                                        "Бланк ЖБ 0012345, рег. номер 17910",
                                        "Предыдущий: Аттестат {SPSTUD.DocYr} %1"}));
    ASSERT_EQ(saved->tables[0].cells.size(), 4u);
    EXPECT_EQ(saved->tables[0].cells[1], (QStringList{"1", subject, "хорошо", "Пән {ДИСЦИПЛИНА_КЗ} \\1 &amp; жақсы"}));
}

// A tab in a stored text prints as a blank: in a field of the body, in a grade row and in the
// document's file name.
TEST_F(DocumentOutputTest, TabsPrintAsBlanks)
{
    Exec("UPDATE SPSTUD SET IM = ?, OTCH = ? WHERE ID = ?", {QString("Анна\tМария"), QString("Ивановна\t"), s1});
    Exec("UPDATE SPPRED SET NAIM = ?", {QString("Основы\tфилософии")});
    MadeDocument made;
    ASSERT_TRUE(step.Produce(request, made, nullptr)) << ShownTexts().join("\n").toStdString();
    const office::MemoryText* saved = memory.Text(made.document);
    ASSERT_TRUE(saved);
    const QString fio = PlaceholderText(CollectPlaceholders(request), "{ФИО}");
    EXPECT_TRUE(fio.endsWith("Анна Мария Ивановна")) << fio.toStdString();
    EXPECT_EQ(saved->body.value(0), "Студент " + fio);
    EXPECT_EQ(saved->tables[0].cells.at(1).value(1), "Основы философии");
    EXPECT_FALSE(QFileInfo(made.document).fileName().contains('\t'));
    EXPECT_TRUE(QFileInfo(made.document).fileName().contains("Анна Мария Ивановна ")) << made.document.toStdString();
}

// A surname as long as its column takes: the document is made, under a name cut to what the file
// system holds (the kind and the extension kept), and a second print gets a name of its own.
TEST_F(DocumentOutputTest, HundredLetterSurnamePrints)
{
    Exec("UPDATE SPSTUD SET FAM = ? WHERE ID = ?", {QString(100, QChar(0x0416)), s1});
    for (const QString& suffix : {QString(), QString(" (2)")}) {
        MadeDocument made;
        ASSERT_TRUE(step.Produce(request, made, nullptr)) << ShownTexts().join("\n").toStdString();
        const QString name = QFileInfo(made.document).fileName();
        // The names give way to the document's kind, whole at the end of the name.
        EXPECT_TRUE(name.startsWith(QString(80, QChar(0x0416)))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(" " + DocumentKindCaption(request) + suffix + ".doc")) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255 - kTemporaryNameBytes);
        EXPECT_TRUE(memory.Text(made.document));
        EXPECT_EQ(QFileInfo(made.pdf).completeBaseName(), QFileInfo(made.document).completeBaseName());
    }
    EXPECT_EQ(DocFiles().size(), 4);
}

TEST(FreeDocumentPath, CutsALongNameBetweenCharacters)
{
    const QString dir = blankor::test::NewTempDir("docs");
    const QString e = QString::fromUtf8("\u0418\u0306");   // "Й" as a letter and its mark
    // How many two-byte letters fit before ".doc" in a name of 255 bytes, with room for the
    // temporary name and the office's lock file.
    const int fit = (255 - kTemporaryNameBytes - 4) / 2;
    const struct {
        QString base;
        int nameMax;
        QString name;
    } cases[] = {
        {QString(150, QChar(0x0416)), 255, QString(fit, QChar(0x0416)) + ".doc"},
        {QString(fit, QChar(0x0416)), 255, QString(fit, QChar(0x0416)) + ".doc"},
        {"Ж Ж Ж", kTemporaryNameBytes + 4 + 3, "Ж.doc"},                        // no blank left at the end
        {e + e, kTemporaryNameBytes + 4 + 7, e + ".doc"},                       // never between a letter and its mark
        {QString::fromUtf8("\U0001F600\U0001F600"), kTemporaryNameBytes + 4 + 7, QString::fromUtf8("\U0001F600") + ".doc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeDocumentPath(dir, c.base, ".doc", c.nameMax), dir + "/" + c.name) << c.name.toStdString();
    // A taken name: the number goes in and the base gives way to it.
    QFile(dir + "/" + QString(fit, QChar(0x0416)) + ".doc").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeDocumentPath(dir, QString(150, QChar(0x0416)), ".doc", 255),
              dir + "/" + QString((255 - kTemporaryNameBytes - 4 - 4) / 2, QChar(0x0416)) + " (2).doc");
    // The file system's own limit when none is given.
    EXPECT_EQ(FreeDocumentPath(dir, QString(150, QChar(0x0416)), ".odt"), dir + "/" + QString(fit, QChar(0x0416)) + ".odt");
}

// The document's kind is kept whole however long the student's name: the name gives way to it,
// and to the number of a second copy.
TEST(FreeDocumentPath, KeepsTheKindAndCutsTheName)
{
    const QString dir = blankor::test::NewTempDir("docs");
    const QString surname(120, QChar(0x0416));
    const QString title = "Титул диплома";
    const QString supplement = "Приложение к свидетельству об основном среднем образовании РК";
    const int room = 255 - kTemporaryNameBytes - 4;   // bytes before ".doc"
    auto cut = [](const QString& s, int bytes) { return s.left(bytes / 2); };   // two bytes a letter
    const struct {
        QString base, kind;
        int nameMax;
        QString name;
    } cases[] = {
        {"Иванов Иван", title, 255, "Иванов Иван Титул диплома.doc"},
        {surname, title, 255, cut(surname, room - 1 - int(title.toUtf8().size())) + " " + title + ".doc"},
        {surname, supplement, 255, cut(surname, room - 1 - int(supplement.toUtf8().size())) + " " + supplement + ".doc"},
        {surname + " Иван", title, 255, cut(surname, room - 1 - int(title.toUtf8().size())) + " " + title + ".doc"},
        {"", title, 255, title + ".doc"},
        {surname, "", 255, QString(room / 2, QChar(0x0416)) + ".doc"},
        // A kind that does not fit alone is cut with the rest.
        {"Иванов", supplement, kTemporaryNameBytes + 4 + 20, QString("Иванов При") + ".doc"},
    };
    for (const auto& c : cases) {
        const QString path = FreeDocumentPath(dir, c.base, ".doc", c.nameMax, c.kind);
        EXPECT_EQ(path, dir + "/" + c.name) << path.toStdString();
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), c.nameMax - kTemporaryNameBytes);
    }
    // Taken: the number goes in after the kind, the name giving way.
    const QString first = FreeDocumentPath(dir, surname, ".doc", 255, title);
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeDocumentPath(dir, surname, ".doc", 255, title),
              dir + "/" + cut(surname, room - 1 - int(title.toUtf8().size()) - 4) + " " + title + " (2).doc");
    EXPECT_EQ(FreeDocumentPath(dir, surname, ".doc", 255, supplement).endsWith(supplement + ".doc"), true);
}

TEST(FreeDocumentPath, CountsFromTwo)
{
    const QString dir = blankor::test::NewTempDir("docs");
    EXPECT_EQ(FreeDocumentPath(dir, "А", ".doc"), dir + "/А.doc");
    QFile(dir + "/А.doc").open(QIODevice::WriteOnly);
    QFile(dir + "/А (2).doc").open(QIODevice::WriteOnly);
    EXPECT_EQ(FreeDocumentPath(dir, "А", ".doc"), dir + "/А (3).doc");
    QFile(dir + "/А (3).pdf").open(QIODevice::WriteOnly);  // a PDF alone takes the name too
    EXPECT_EQ(FreeDocumentPath(dir, "А", ".doc"), dir + "/А (4).doc");
}

}  // namespace
}  // namespace print::test
