// The whole print run with a real headless LibreOffice and a real IPP printer on loopback: the
// print-parameters dialog's OK fills the default template, and the document's PDF reaches the printer.
#include "print_fixture.h"

#include "platform/printer/ipp_printer.h"

#include "data/office_helpers.h"
#include "platform/settings/program_folder.h"
#include "print/document_output.h"
#include "print/print_dialog.h"
#include "shell/app_state.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace print::test {
namespace {

using blankor::test::IppPrinter;

const QString kTemplate = QStringLiteral("Титул диплома о ТПО.ott");

class PrintRun : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        Exec("UPDATE SPSTUD SET IM = 'Иван', OTCH = 'Иванович' WHERE ID = ?", {s1});
        QDir().mkpath(TemplatesFolder());
        ASSERT_TRUE(QFile::copy(QDir(platform::ResourcesFolder()).filePath("Zivarev Iva/" + kTemplate),
                                QDir(TemplatesFolder()).filePath(kTemplate)));
        app::UseOpenOffice = true;
        app::CurRecordId = s1;
        app::CurDocFamily = 0;
        app::CurStudentDocType = 0;
        app::CurPrintDocKind = 0;
        SetDocumentOutput(&step);
        OfficeDocumentViewer() = [this](const QString& p) { viewed << p; return true; };
    }
    void TearDown() override
    {
        OfficeDocumentViewer() = nullptr;
        SetDocumentOutput(nullptr);
        PrintFixture::TearDown();
    }
    // OK in the dialog with the diploma's title, the proposed blank and the printer at the address.
    bool PrintTo(const QString& printerUri)
    {
        PrintParametersDialog d;
        d.Form_Activate();
        d.Combo1->setEditText(kTemplate);
        d.PrinterCombo->addItem(printerUri);
        d.PrinterCombo->setCurrentIndex(d.PrinterCombo->count() - 1);
        d.Command1_Click();
        return d.result() == QDialog::Accepted;
    }
    QStringList DocFiles() { return QDir(platform::ProgramPath("Документы")).entryList(QDir::Files); }

    OfficeDocumentOutput step;
    QStringList viewed;
};

TEST_F(PrintRun, TheDocumentReachesThePrinterNamedAfterItsFile)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
    ASSERT_TRUE(PrintTo(printer.Uri())) << ShownTexts().join("\n").toStdString();
    EXPECT_EQ(Status("АА 9"), 1);
    EXPECT_TRUE(viewed.isEmpty());
    const QStringList jobs = printer.JobFiles();
    ASSERT_EQ(jobs.size(), 1) << printer.Log().toStdString();
    const QString text = blankor::test::PdfText(jobs[0]);
    EXPECT_TRUE(text.contains("Иванов Иван Иванович")) << text.toStdString();
    EXPECT_TRUE(text.contains("АА 9")) << text.toStdString();
    EXPECT_EQ(printer.Job()["job-name"].toStdString(), "Иванов Иван Иванович Титул диплома.odt");
    EXPECT_TRUE(DocFiles().contains("Иванов Иван Иванович Титул диплома.odt"));
}

TEST_F(PrintRun, APrinterGoneSinceItWasChosenFailsThePrint)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started());
    const QString uri = printer.Uri();
    printer.Stop();
    EXPECT_FALSE(PrintTo(uri));
    EXPECT_EQ(ShownTexts().value(0).toStdString(),
              QStringLiteral("Документ не напечатан. Принтер \"%1\" не отвечает. Проверьте, что он включен и "
                             "подключен, или выберите другой принтер в окне \"Параметры печати\".")
                  .arg(uri)
                  .toStdString());
    EXPECT_EQ(Status("АА 9"), 0);
    EXPECT_TRUE(Field(s1, "DIPL").isEmpty());
    EXPECT_TRUE(DocFiles().isEmpty());
}

}  // namespace
}  // namespace print::test
