/*
 * Tests which template files are offered for printing, which one is preselected and how a typed
 * template name is judged. Folder creates empty files in a temporary directory, so names and
 * extensions alone decide the listing results. The listing tests hand that directory straight to
 * ListTemplates, while the last test puts its files in the folder TemplatesFolder returns, because
 * CheckTemplate is given no folder.
 */
#include "print/print_dialog.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace print {
namespace {

QString Folder(const QStringList& files)
{
    const QString dir = blankor::test::NewTempDir("tmpl");
    for (const QString& f : files) {
        QFile file(QDir(dir).filePath(f));
        file.open(QIODevice::WriteOnly);
    }
    return dir;
}

TEST(TemplateList, OfficeChoiceTildeAndOrder)
{
    const QString dir = Folder({"B.DOT", "~$A.dot", "A.dot", "C.ott", "D.doc", "Я.dot", "z.dot"});
    // Four of the seven files remain: "B.DOT" counts although its extension is in capitals,
    // "~$A.dot" is dropped, and names come sorted, not in creation order.
    EXPECT_EQ(ListTemplates(dir, false, {}, false).names, (QStringList{"A.dot", "B.DOT", "z.dot", "Я.dot"}));
    EXPECT_EQ(ListTemplates(dir, true, {}, false).names, QStringList{"C.ott"});
    // With nothing to list, selected is -1 even though a last used name is given, so it must be
    // checked before indexing names.
    const TemplateListing none = ListTemplates(Folder({"x.doc"}), false, "x.dot", false);
    EXPECT_TRUE(none.names.isEmpty());
    EXPECT_EQ(none.selected, -1);
}

TEST(TemplateList, Preselection)
{
    const QString withLaser = Folder({"A.dot", "A Лазерный.dot", "B.DOT"});
    const QString inkjetOnly = Folder({"A.dot", "B.DOT"});
    const QString neither = Folder({"C.dot", "B.DOT"});
    // The last name matches without regard to case: "b.dot" selects "B.DOT". For a laser printer
    // "A.dot" gives way to "A Лазерный.dot"; where that is absent, "A.dot" stays and inkjetInstead
    // is set. A last value that matches no name, even a full path to a listed file, falls back to
    // the first entry without the message.
    struct Case {
        QString folder, last;
        bool laser;
        QString selected;
        bool message;
    } cases[] = {
        {inkjetOnly, "b.dot", false, "B.DOT", false},
        {withLaser, "A.dot", true, "A Лазерный.dot", false},
        {inkjetOnly, "A.dot", true, "A.dot", true},
        {neither, "A.dot", true, "B.DOT", false},
        {inkjetOnly, "", true, "A.dot", false},
        {inkjetOnly, inkjetOnly + "/B.DOT", false, "A.dot", false},
        {inkjetOnly, inkjetOnly + "/B.DOT", true, "A.dot", false},
    };
    for (const Case& c : cases) {
        const TemplateListing l = ListTemplates(c.folder, false, c.last, c.laser);
        // An assertion that stops the test, since -1 would index outside names on the next line.
        ASSERT_GE(l.selected, 0);
        EXPECT_EQ(l.names[l.selected], c.selected) << c.last.toStdString();
        EXPECT_EQ(l.inkjetInstead, c.message) << c.last.toStdString();
    }
}

TEST(TemplateCheck, Findings)
{
    const QString templates = TemplatesFolder();
    QDir().mkpath(templates);
    for (const char* f : {"Титул.dot", "Титул.ott", "Титул.doc"}) {
        QFile file(QDir(templates).filePath(QString::fromUtf8(f)));
        file.open(QIODevice::WriteOnly);
    }
    const QString outside = Folder({"Другой.ott"}) + "/Другой.ott";
    // The oo flag decides the extension: .ott when true, .dot when false. An existing file with
    // the other extension gets the format message, while a missing file or empty text gets "Нет
    // такого файла.".
    struct Case {
        QString text;
        bool oo;
        const char* status;
        const char* label;
    } cases[] = {
        {"Титул.dot", false, "Готово.", ""},
        {"Титул.ott", true, "Готово.", ""},
        {outside, true, "Готово.", ""},
        {"Титул.dot", true, "Файл не является шаблоном, либо не соответствует формату.", "Выберите файл с расширением *.ott"},
        {"Титул.doc", false, "Файл не является шаблоном, либо не соответствует формату.", "Выберите файл с расширением *.dot"},
        {"Нет.dot", false, "Нет такого файла.", "Файл шаблона не найден."},
        {"C:\\Шаблоны\\Титул.dot", false, "Нет такого файла.", "Файл шаблона не найден."},
        {"", false, "Нет такого файла.", "Файл шаблона не найден."},
    };
    for (const Case& c : cases) {
        const TemplateCheck r = CheckTemplate(c.text, c.oo);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status)) << c.text.toStdString();
        EXPECT_EQ(r.label, QString::fromUtf8(c.label)) << c.text.toStdString();
    }
    EXPECT_EQ(ResolveTemplatePath("Титул.dot"), QDir(templates).filePath("Титул.dot"));
    EXPECT_EQ(ResolveTemplatePath(outside), outside);
}

}  // namespace
}  // namespace print
