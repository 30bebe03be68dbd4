// The frame-shift window on templates the real office made: frames and a table moved, saved, and
// the saved file read back. A picture before the frames is neither listed nor moved.
#include "card/frame_shift_window.h"

#include "data/office_helpers.h"
#include "platform/office/office.h"
#include "platform/office/office_thread.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace card;

namespace {

// Runs the frame-shift window against a live office process on a small flat XML document, which
// each test first converts to a real template file. The first test shifts frames and the table
// through the window's buttons and saves; Read then loads the file afresh and collects positions
// from the office, from a flat XML export and from a printed PDF, so that before and after can be
// compared. The second test stops the office process and cancels the waiting step. Positions are
// in hundredths of a millimetre, and one button step is 25 of them. The tests share the window's
// inputs and outputs through app::FrameShiftTemplatePath and app::DialogResult, so the path has to
// be set before a window is made.
const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="fr1" style:family="graphic">
   <style:graphic-properties style:vertical-pos="from-top" style:vertical-rel="page"
     style:horizontal-pos="from-left" style:horizontal-rel="page"/>
  </style:style>
 </office:automatic-styles>
 <office:body>
  <office:text>
   <text:p><draw:frame draw:style-name="fr1" draw:name="Герб" text:anchor-type="paragraph"
      svg:x="15mm" svg:y="15mm" svg:width="20mm" svg:height="20mm"><draw:image><office:binary-data>iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AARwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==</office:binary-data></draw:image></draw:frame><draw:frame draw:style-name="fr1" draw:name="Фамилия" text:anchor-type="paragraph"
      svg:x="30mm" svg:y="140mm" svg:width="80mm" svg:height="10mm"><draw:text-box><text:p>{Фамилия}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Имя" text:anchor-type="paragraph"
      svg:x="30mm" svg:y="155mm" svg:width="80mm" svg:height="10mm"><draw:text-box><text:p>{Имя}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Отчество" text:anchor-type="paragraph"
      svg:x="30mm" svg:y="170mm" svg:width="80mm" svg:height="10mm"><draw:text-box><text:p>{Отчество}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Номер" text:anchor-type="paragraph"
      svg:x="120mm" svg:y="185mm" svg:width="50mm" svg:height="10mm"><draw:text-box><text:p>№ {Номер}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Дата" text:anchor-type="paragraph"
      svg:x="120mm" svg:y="200mm" svg:width="50mm" svg:height="10mm"><draw:text-box><text:p>{Дата}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Специальность" text:anchor-type="paragraph"
      svg:x="30mm" svg:y="215mm" svg:width="140mm" svg:height="10mm"><draw:text-box><text:p>{Специальность}</text:p></draw:text-box></draw:frame>Диплом</text:p>
   <text:p>Оценки:</text:p>
   <table:table table:name="Оценки">
    <table:table-column table:number-columns-repeated="2"/>
    <table:table-row>
     <table:table-cell office:value-type="string"><text:p>Дисциплина</text:p></table:table-cell>
     <table:table-cell office:value-type="string"><text:p>Оценка</text:p></table:table-cell>
    </table:table-row>
   </table:table>
  </office:text>
 </office:body>
</office:document>
)";

// The order is that of the text frames in kTemplate, because the test compares entry i with row i
// of the window's list. The picture frame comes first in the document and has no entry here, so
// "{Фамилия}" is row 0.
const char* kFrameTexts[] = {"{Фамилия}", "{Имя}", "{Отчество}", "№ {Номер}", "{Дата}", "{Специальность}"};

// What a saved template holds, read back through a fresh load of the file.
struct ReadBack {
    // Text frames only: the template has seven draw:frame elements, and six are expected here.
    std::vector<office::FrameInfo> frames;
    std::vector<office::TableInfo> tables;
    QStringList pictures;       // where the pictures stand, "x;y" each, as the office writes them out
    // Keyed by the word itself, so a word printed more than once keeps the position of its last
    // occurrence. The tests look up words that occur once in the template.
    QMap<QString, double> top;  // the top of some printed words, in points from the page's top
};

// Gathers the result from three sources: frames and tables from the office's own model, pictures
// from the flat XML export, and word positions from the PDF. Both exports go to fixed names in
// dir, so each call replaces those of the call before.
ReadBack Read(const QString& path, const QString& dir)
{
    ReadBack out;
    const QString flat = dir + "/проверка.fodt";
    const QString pdf = dir + "/проверка.pdf";
    // Old exports go first. Otherwise a failed save would leave the previous call's files to be
    // read, and the comparison of before and after would pass on stale data.
    QFile::remove(flat);
    QFile::remove(pdf);
    {
        // The document lives in its own block, so it is closed and released before the exports are
        // read and before a window opens the same template.
        auto doc = office::LibreOffice().OpenText(path, false);
        out.frames = doc->Frames();
        out.tables = doc->Tables();
        doc->SaveAs(flat);
        doc->SaveAs(pdf);
        doc->Close();
    }
    QFile f(flat);
    if (f.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&f);
        // Holds the position of the latest draw:frame start tag. A draw:image stands inside its
        // frame, so when the image is reached this is the position of the frame around it.
        QString frame;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.qualifiedName() == QLatin1String("draw:frame"))
                frame = xml.attributes().value("svg:x").toString() + ";" + xml.attributes().value("svg:y").toString();
            else if (xml.qualifiedName() == QLatin1String("draw:image"))
                out.pictures << frame;
        }
    }
    QProcess p;
    // With -bbox pdftotext writes one word element per printed word, with its box in points
    // measured from the top of the page; "-" sends this to standard output. If the tool cannot
    // run, the output is empty and so is top, which the test notices when it asks for
    // "Дисциплина".
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(60000);
    const QString words = QString::fromUtf8(p.readAllStandardOutput());
    // Group 1 is the upper edge of the word and group 2 its text. A word with yMin="412.5" and the
    // text Оценка gives top["Оценка"] = 412.5.
    static const QRegularExpression word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = word.globalMatch(words); it.hasNext();) {
        const auto m = it.next();
        out.top.insert(m.captured(2), m.captured(1).toDouble());
    }
    return out;
}

QStringList LockFiles(const QString& dir)
{
    // The names begin with a dot, so without QDir::Hidden the list would be empty even with a lock
    // left behind.
    return QDir(dir).entryList({".~lock.*"}, QDir::Files | QDir::Hidden);
}

int Mode(const QString& path)
{
    // The mask drops the file type and keeps the permission bits: a regular file with st_mode
    // 0100644 gives 0644. A file that cannot be examined gives -1, which equals no real mode.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(FrameShiftOffice, FramesAndTableMovedAndSavedInTheTemplatesOwnFormat)
{
    ui::Dialogs::SetScripted(true);
    office::SetCurrent(nullptr);
    const QString dir = blankor::test::NewTempDir("tmpl");
    const QString fodt = dir + "/исходный.fodt";
    {
        // The block closes the file, and so flushes it, before the office is asked to open it.
        QFile f(fodt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
    }
    // The whole sequence runs once for each format. The folder is shared, but the template's name
    // differs by its extension, so neither round overwrites the other's template.
    for (const QString ext : {".ott", ".dot"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString tpl = dir + "/Диплом" + ext;
        {
            auto doc = office::LibreOffice().OpenText(fodt, false);
            doc->SaveAs(tpl);
        }
        // Sets a known mode whatever the umask of the run, so that the mode after saving can be
        // compared with 0644.
        ASSERT_EQ(::chmod(QFile::encodeName(tpl).constData(), 0644), 0);
        const ReadBack before = Read(tpl, dir);
        // These counts must hold before going on, since the loops below index the six frames and
        // the single table directly.
        ASSERT_EQ(before.frames.size(), 6u);
        ASSERT_EQ(before.tables.size(), 1u);
        ASSERT_EQ(before.pictures.size(), 1);
        ASSERT_TRUE(before.top.contains("Дисциплина"));

        ui::Dialogs::ClearScript();
        app::FrameShiftTemplatePath = tpl;
        {
            // A read-only template: the office's error, the file as it was.
            QFile::setPermissions(tpl, QFileDevice::ReadOwner);
            // The content before the failed save. The window is checked against these bytes, not
            // merely against the file still being there.
            const QByteArray bytes = [&] {
                QFile f(tpl);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            {
                // The window has its own block because the lock check after it needs the window,
                // and the document it holds, to be gone.
                FrameShiftWindow w;
                ASSERT_TRUE(w.Loaded());
                w.Cmd1[2]->click();
                // The answer is queued before the click: click() runs the handler at once, and the
                // question is asked before it returns.
                ui::Dialogs::QueueAnswer(ui::Answer::Yes);
                w.Command1->click();
                EXPECT_TRUE(ui::Dialogs::Shown().back().text.startsWith(
                    "Произошла ошибка при сохранении шаблона, возможно он не сохранен, ошибка: 75 "));
                QFile f(tpl);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), bytes);
                EXPECT_FALSE(app::DialogResult);
            }
            EXPECT_EQ(LockFiles(dir), QStringList());
            // Makes the template writable again, or the second window's save would fail like the
            // first.
            ASSERT_EQ(::chmod(QFile::encodeName(tpl).constData(), 0644), 0);
        }
        ui::Dialogs::ClearScript();
        {
            FrameShiftWindow w;
            ASSERT_TRUE(w.Loaded());
            // Every frame listed, in order, the picture left out.
            ASSERT_EQ(w.Cm1[0]->count(), 6);
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(w.Cm1[0]->itemText(i), kFrameTexts[i]);
                // The item data is the frame's number counted from 1, while the list rows count
                // from 0.
                EXPECT_EQ(w.Cm1[0]->itemData(i).toInt(), i + 1);
            }
            ASSERT_EQ(w.Cm1[1]->count(), 1);
            // The table is listed by the text of its first cell, not by its name in the document,
            // which is "Оценки".
            EXPECT_EQ(w.Cm1[1]->itemText(0), "Дисциплина");
            // Every frame one step left, applied to the open document at once.
            w.Cmd1[0]->click();
            // The size is checked first because the loop indexes all six entries.
            ASSERT_EQ(w.ShownFrames().size(), 6u);
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(w.ShownFrames()[i].left, before.frames[i].left - 25, 1) << "open document, frame " << i;
            // The third frame one step down.
            w.Option1[1]->click();
            // Row 2 is "{Отчество}", the frame placed 170 mm from the top. It alone should end up
            // 25 lower, near 17025, having also taken the step left with the others.
            w.Cm1[0]->setCurrentIndex(2);
            w.Cmd1[3]->click();
            // The table four steps down.
            w.Option1[2]->click();
            // Four steps of 25 make 100, that is 1 mm, a distance large enough to measure in the
            // printed page as well.
            for (int i = 0; i < 4; ++i)
                w.Cmd1[3]->click();
            ui::Dialogs::QueueAnswer(ui::Answer::Yes);
            w.Command1->click();
            EXPECT_EQ(ui::Dialogs::Shown().back().text, "Шаблон успешно сохранен.");
            EXPECT_TRUE(app::DialogResult);
        }
        // A successful save leaves a second file beside the template, named with "~" at the end.
        // The template itself must keep its mode, and no lock may outlive the window.
        EXPECT_TRUE(QFile::exists(tpl + "~"));
        EXPECT_EQ(LockFiles(dir), QStringList());
        EXPECT_EQ(Mode(tpl), 0644);

        // A fresh load shows what reached the disk, not what the window's open document held.
        const ReadBack after = Read(tpl, dir);
        ASSERT_EQ(after.frames.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            // Word files keep positions in twips: a hundredth of a millimetre may round away.
            EXPECT_NEAR(after.frames[i].left, before.frames[i].left - 25, 1) << i;
            // Only index 2 was moved down; the others must keep their top.
            EXPECT_NEAR(after.frames[i].top, before.frames[i].top + (i == 2 ? 25 : 0), 1) << i;
        }
        ASSERT_EQ(after.tables.size(), 1u);
        // The expected 100 is 1 mm, which on the printed page is 72 / 25.4, about 2.83 points.
        EXPECT_NEAR(after.tables[0].top, before.tables[0].top + 100, 2);
        // Printed, the table stands 1 mm lower and the text above it where it was.
        EXPECT_NEAR(after.top.value("Дисциплина") - before.top.value("Дисциплина"), 72 / 25.4, 0.3);
        EXPECT_NEAR(after.top.value("Оценки:"), before.top.value("Оценки:"), 0.1);
        // The pictures' positions are compared as exact strings, so any change in how the office
        // writes them out fails here.
        EXPECT_EQ(after.pictures, before.pictures);
    }
}

// A step to an office that does not answer (its process stopped) waits in the runner, the dialog
// says so, and "Отмена" cuts it short: the window closes saying the template was not saved, the
// file stays as it was, and the next use of the office starts a new one.
TEST(FrameShiftOffice, OtmenaCutsShortAStepToAnOfficeThatDoesNotAnswer)
{
    ui::Dialogs::SetScripted(true);
    office::SetCurrent(nullptr);
    // Undone by the last line of the test, so that later tests in this process run without a
    // waiter.
    InstallOfficeWaiter();
    const QString dir = blankor::test::NewTempDir("tmpl-stopped");
    const QString fodt = dir + "/исходный.fodt";
    {
        QFile f(fodt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
    }
    const QString tpl = dir + "/Диплом.ott";
    {
        auto doc = office::LibreOffice().OpenText(fodt, false);
        doc->SaveAs(tpl);
    }
    const QByteArray bytes = [&] {
        QFile f(tpl);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ui::Dialogs::ClearScript();
    app::FrameShiftTemplatePath = tpl;
    {
        FrameShiftWindow w;
        ASSERT_TRUE(w.Loaded());
        w.show();
        // Read after the window has loaded, so it is the process that already holds the window's
        // document.
        const pid_t pid = static_cast<pid_t>(office::LibreOfficeProcessId());
        // This must stop the test: kill with pid 0 signals the caller's whole process group, so
        // SIGSTOP would freeze the test run itself.
        ASSERT_GT(pid, 0);
        QString told;
        // The click on the shift button does not return while the step waits, so the cancel has to
        // come from a timer that fires during the wait.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(top);
                // Passes over other widgets and hidden dialogs, and waits until the label says the
                // office is not answering. A non-empty told means the button was already pressed,
                // so later ticks do nothing.
                if (!d || !d->isVisible() || !told.isEmpty() || !d->labelText().contains(kOfficeNotAnswering))
                    continue;
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->text() == "Отмена" && b->isEnabled()) {
                        // The label is copied before the click, as the click may close the dialog
                        // or change its text.
                        told = d->labelText();
                        b->click();
                    }
            }
        });
        press.start(20);
        ::kill(pid, SIGSTOP);
        w.Cmd1[0]->click();
        press.stop();
        // Signal 0 delivers nothing and only asks whether the process exists; one that has ended
        // but has not been waited for still counts. A survivor is continued so that it does not
        // stay stopped after the test.
        if (::kill(pid, 0) == 0) {   // still there: the cancel did not end it
            ::kill(pid, SIGCONT);
            ADD_FAILURE() << "the stopped office was not ended";
        }
        // The label must keep the name of the step in front of the notice that the office is not
        // answering.
        EXPECT_TRUE(told.startsWith("Сдвиг рамок шаблона...")) << told.toStdString();
        ASSERT_TRUE(ui::Dialogs::LastShown().has_value());
        EXPECT_EQ(ui::Dialogs::LastShown()->text, "Работа с LibreOffice прервана. Шаблон не сохранен.");
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // The cancelled window no longer counts as loaded, though it was when the step began.
        EXPECT_FALSE(w.Loaded());
        EXPECT_FALSE(app::DialogResult);
    }
    QFile f(tpl);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The shift had been applied to the open document at most, never saved, so the file must match
    // byte for byte.
    EXPECT_EQ(f.readAll(), bytes);
    // The next use starts a new office.
    {
        FrameShiftWindow again;
        EXPECT_TRUE(again.Loaded());
    }
    office::SetWaiter({});
}
