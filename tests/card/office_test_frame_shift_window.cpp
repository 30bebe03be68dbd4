// The frame-shift window on templates the real office made: one step left for every frame, saved,
// and read back. A picture before the frames is neither listed nor moved.
#include "card/frame_shift_window.h"

#include "platform/office/office.h"
#include "platform/ui/dialogs.h"
#include "shell/app_state.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QFile>
#include <QToolButton>
#include <QPushButton>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace card;

namespace {

const char* kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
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
      svg:x="30mm" svg:y="40mm" svg:width="80mm" svg:height="10mm"><draw:text-box><text:p>{Фамилия}</text:p></draw:text-box></draw:frame><draw:frame draw:style-name="fr1" draw:name="Номер" text:anchor-type="paragraph"
      svg:x="120mm" svg:y="60mm" svg:width="50mm" svg:height="10mm"><draw:text-box><text:p>№ {Номер}</text:p></draw:text-box></draw:frame>Диплом</text:p>
  </office:text>
 </office:body>
</office:document>
)";

// Where the document's pictures stand, as the office writes them out ("x;y" per picture).
QStringList PicturePositions(const QString& path, const QString& dir)
{
    const QString flat = dir + "/проверка.fodt";
    QFile::remove(flat);
    {
        auto doc = office::LibreOffice().OpenText(path, false);
        doc->SaveAs(flat);
        doc->Close();
    }
    QFile f(flat);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&f);
    QStringList out;
    QString frame;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.qualifiedName() == QLatin1String("draw:frame"))
            frame = xml.attributes().value("svg:x").toString() + ";" + xml.attributes().value("svg:y").toString();
        else if (xml.qualifiedName() == QLatin1String("draw:image"))
            out << frame;
    }
    return out;
}

}  // namespace

TEST(FrameShiftOffice, AllFramesOneStepLeftSavedInTheTemplatesOwnFormat)
{
    ui::Dialogs::SetScripted(true);
    office::SetCurrent(nullptr);
    const QString dir = blankor::test::NewTempDir("tmpl");
    const QString fodt = dir + "/исходный.fodt";
    {
        QFile f(fodt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
    }
    for (const QString ext : {".ott", ".dot"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString tpl = dir + "/Диплом" + ext;
        {
            auto doc = office::LibreOffice().OpenText(fodt, false);
            doc->SaveAs(tpl);
        }
        std::vector<office::FrameInfo> before;
        {
            auto doc = office::LibreOffice().OpenText(tpl, false);
            before = doc->Frames();
        }
        ASSERT_EQ(before.size(), 2u);
        const QStringList pictures = PicturePositions(tpl, dir);
        ASSERT_EQ(pictures.size(), 1);

        ui::Dialogs::ClearScript();
        app::FrameShiftTemplatePath = tpl;
        {
            // A read-only template: the office's error, the file as it was.
            QFile::setPermissions(tpl, QFileDevice::ReadOwner);
            const QByteArray bytes = [&] {
                QFile f(tpl);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            FrameShiftWindow w;
            ASSERT_TRUE(w.Loaded());
            w.Cmd1[2]->click();
            ui::Dialogs::QueueAnswer(ui::Answer::Yes);
            w.Command1->click();
            EXPECT_TRUE(ui::Dialogs::Shown().back().text.startsWith(
                "Произошла ошибка при сохранении шаблона, возможно он не сохранен, ошибка: 75 "));
            QFile f(tpl);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes);
            EXPECT_FALSE(app::DialogResult);
            QFile::setPermissions(tpl, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        ui::Dialogs::ClearScript();
        {
            FrameShiftWindow w;
            ASSERT_TRUE(w.Loaded());
            ASSERT_EQ(w.Cm1[0]->count(), 2);
            EXPECT_EQ(w.Cm1[0]->itemText(0), "{Фамилия}");
            EXPECT_EQ(w.Cm1[0]->itemData(0).toInt(), 1);
            EXPECT_EQ(w.Cm1[0]->itemText(1), "№ {Номер}");
            w.Cmd1[0]->click();
            // Applied to the open document at once.
            ASSERT_EQ(w.ShownFrames().size(), 2u);
            for (int i = 0; i < 2; ++i)
                EXPECT_NEAR(w.ShownFrames()[i].left, before[i].left - 25, 1) << "open document, frame " << i;
            ui::Dialogs::QueueAnswer(ui::Answer::Yes);
            w.Command1->click();
            EXPECT_EQ(ui::Dialogs::Shown().back().text, "Шаблон успешно сохранен.");
            EXPECT_TRUE(app::DialogResult);
        }
        EXPECT_TRUE(QFile::exists(tpl + "~"));
        auto doc = office::LibreOffice().OpenText(tpl, false);
        const auto after = doc->Frames();
        doc->Close();
        ASSERT_EQ(after.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            // Word files keep positions in twips: a hundredth of a millimetre may round away.
            EXPECT_NEAR(after[i].left, before[i].left - 25, 1) << i;
            EXPECT_NEAR(after[i].top, before[i].top, 1) << i;
        }
        EXPECT_EQ(PicturePositions(tpl, dir), pictures);
    }
}
