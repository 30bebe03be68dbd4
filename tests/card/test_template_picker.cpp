// The template picker's rules: the filter the dialog opens with and the form a pick is stored in.
#include "card/template_picker.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace card;

TEST(TemplatePicker, StartFilter)
{
    struct Case {
        const char* field;
        bool openOffice;
        const char* setting;
        int index;
    } cases[] = {
        {"Diplom.DOT", false, "2", 1},    // a Word template in Word mode, whatever the setting
        {"Diplom.dot", false, "", 1},
        {"Diplom.doc", false, "2", 2},    // another kind: the setting
        {"", false, "2", 2},
        {"", false, "3", 1},              // more than the filters there are
        {"", false, "1", 1},
        {"", false, "", 0},               // nothing stored: the dialog's first filter
        {"", false, "abc", 0},            // no number
        {"Diplom.ott", true, "2", 1},
        {"Diplom.DOT", true, "2", 2},     // a Word template in OpenOffice.org mode
        {"C:/Шаблоны/Diplom", false, "2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.openOffice << " " << c.setting);
        EXPECT_EQ(StartFilterIndex(QString::fromUtf8(c.field), c.openOffice, QString::fromUtf8(c.setting)), c.index);
    }
    EXPECT_EQ(TemplateFilter(false), "Шаблоны документов MS Word (*.dot);;Все файлы (*.*)");
    EXPECT_EQ(TemplateFilter(true), "Шаблоны документов OpenOffice Writer (*.ott);;Все файлы (*.*)");
}

TEST(TemplatePicker, StoredNameIsBareOnlyDirectlyInTheTemplatesFolder)
{
    const QString p = blankor::test::NewTempDir("prog");
    for (const char* sub : {"Zivarev Iva/Old", "zivarev iva", "Другая"})
        QDir(p).mkpath(QString::fromUtf8(sub));
    QDir(p).mkpath("Ссылка");
    QFile::link(p + "/Zivarev Iva", p + "/Ссылка/tmpl");
    struct Case {
        QString pick;
        QString stored;
    } cases[] = {
        {p + "/Zivarev Iva/A.dot", "A.dot"},
        {" " + p + "/Zivarev Iva/A.ott ", "A.ott"},
        {p + "/Zivarev Iva/../Zivarev Iva/Б.dot", "Б.dot"},
        {p + "/Ссылка/tmpl/A.dot", "A.dot"},                 // the same folder through a link
        {p + "/Zivarev Iva/Old/A.dot", p + "/Zivarev Iva/Old/A.dot"},
        {p + "/zivarev iva/A.dot", p + "/zivarev iva/A.dot"},  // letter case counts
        {p + "/Другая/A.dot", p + "/Другая/A.dot"},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick.toStdString());
        EXPECT_EQ(StoredTemplateName(c.pick, p), c.stored);
    }
}
