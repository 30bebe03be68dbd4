// Printing a PDF through the print system to a real IPP printer on loopback.
#include "ipp_printer.h"

#include "platform/printer/printer.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <sys/socket.h>

namespace platform::printer::test {
namespace {

using blankor::test::IppPrinter;

// A one-page PDF that says the text.
QString MakePdf(const QString& text)
{
    const QString path = blankor::test::NewTempDir(QStringLiteral("pdf")) + QStringLiteral("/doc.pdf");
    QPdfWriter writer(path);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    return path;
}

const QString kText = QStringLiteral("Иванов Иван Иванович ЖБ 0012345");
const QString kTitle = QStringLiteral("Иванов Иван Иванович Титул диплома.odt");

TEST(Printer, TheJobArrivesAsThePdfWithItsNameAndCopies)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.started()) << printer.Log().toStdString();
    const PrintResult r = PrintPdf({printer.Uri(), MakePdf(kText), kTitle, 2});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    const QStringList files = printer.JobFiles();
    ASSERT_EQ(files.size(), 1) << printer.Log().toStdString();
    QFile f(files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    const QString text = blankor::test::PdfText(files[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("Иванов Иван Иванович"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ЖБ 0012345"))) << text.toStdString();
    const auto job = printer.Job();
    EXPECT_EQ(job.count("job-name") ? job.at("job-name") : QString(), kTitle);
    EXPECT_EQ(job.count("copies") ? job.at("copies") : QString(), "2");
}

// A printer that answers nothing once connected: the kernel takes the connection, nobody reads it.
struct SilentPort {
    SilentPort()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = blankor::test::LoopbackAddress(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentPort() { close(fd); }
    int fd = -1;
    int port = 0;
};

TEST(Printer, ARefusedFailedOrMissingPrinterSaysWhyAndPrintsNothing)
{
    const QString pdf = MakePdf(kText);
    const QString script = blankor::test::NewTempDir(QStringLiteral("cmd")) + QStringLiteral("/jam");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho 'ERROR: Paper jam' >&2\nexit 1\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    IppPrinter rasterOnly({QStringLiteral("image/pwg-raster"), QStringLiteral("/bin/true")});
    IppPrinter jamming({QStringLiteral("application/pdf"), script});
    IppPrinter gone;
    ASSERT_TRUE(rasterOnly.started() && jamming.started() && gone.started());
    const QString goneUri = gone.Uri();
    gone.Stop();
    SilentPort silent;
    const QString silentUri = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(silent.port);

    struct Case {
        QString destination;
        QString error;
        IppPrinter* printer;
    };
    const Case cases[] = {
        {rasterOnly.Uri(),
         QStringLiteral("Принтер \"%1\" не принял задание: принтер не печатает файлы PDF.").arg(rasterOnly.Uri()),
         &rasterOnly},
        {jamming.Uri(),
         QStringLiteral("Принтер \"%1\" не напечатал документ: задание прервано (Paper jam).").arg(jamming.Uri()),
         nullptr},
        {goneUri,
         QStringLiteral("Принтер \"%1\" не отвечает. Проверьте, что он включен и подключен, или выберите другой "
                        "принтер в окне \"Параметры печати\".")
             .arg(goneUri),
         nullptr},
        {silentUri,
         QStringLiteral("Принтер \"%1\" не отвечает. Проверьте, что он включен и подключен, или выберите другой "
                        "принтер в окне \"Параметры печати\".")
             .arg(silentUri),
         nullptr},
        {QStringLiteral("Нет такого принтера"),
         QStringLiteral("Принтер не найден: Нет такого принтера. Выберите другой принтер в окне \"Параметры печати\"."),
         nullptr},
    };
    for (const Case& c : cases) {
        const PrintResult r = PrintPdf({c.destination, pdf, kTitle, 1}, {2000, 2000, 5000});
        EXPECT_FALSE(r.ok) << c.destination.toStdString();
        EXPECT_EQ(r.error.toStdString(), c.error.toStdString());
        if (c.printer) {
            EXPECT_TRUE(c.printer->Job().empty());
        }
    }
}

}  // namespace
}  // namespace platform::printer::test
