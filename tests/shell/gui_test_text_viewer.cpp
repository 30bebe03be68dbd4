/*
 * Drives a text viewer window and compares the file on disk, the title, the status text and the
 * dialogs shown. Text comes in through a file, or through the window's fields followed by
 * Form_Load, and is then edited in Text1; the title's " *" and the question on closing depend on
 * how the edit differs from the loaded text. The scripted dialogs are shared state, so they are
 * cleared before a step whose boxes are checked, and answers are queued before the call that asks.
 */
#include "platform/ui/dialogs.h"
#include "shell/text_viewer.h"
#include "support/test_support.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using shell::TextViewerWindow;

namespace {

// An unreadable file gives the same empty array as an empty one, so a comparison with non-empty
// bytes also catches a missing file.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are on disk by the time the caller has the path, because the local QFile closes when
// it goes out of scope.
QString WriteFile(const QByteArray& bytes)
{
    const QString path = blankor::test::NewTempDir() + QStringLiteral("/документ.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(TextViewer, ShorterTextReplacesTheWholeFile)
{
    // 45 bytes here against 17 in the saved text ("short", CR LF and five two-byte letters): a
    // save that did not truncate would leave 28 old bytes at the end.
    const QString path = WriteFile("first line\r\nsecond line that is long\r\nthird\r\n");
    TextViewerWindow w;
    w.ОткрытьФайл(path);
    EXPECT_EQ(w.StatusText(), QStringLiteral("Файл успешно открыт."));
    EXPECT_EQ(w.windowTitle(), path);
    w.Text1->setPlainText(QStringLiteral("short\nтекст"));
    EXPECT_EQ(w.windowTitle(), path + QStringLiteral(" *"));
    ASSERT_TRUE(w.СохранитьФайл(path));
    EXPECT_EQ(ReadAll(path), QStringLiteral("short\r\nтекст").toUtf8());   // its CR LF kept, no old tail
    EXPECT_EQ(w.windowTitle(), path);
    EXPECT_FALSE(w.Modified());

    // A file in a missing folder is not written and says nothing.
    ui::Dialogs::ClearScript();
    EXPECT_FALSE(w.writeArray(blankor::test::NewTempDir() + QStringLiteral("/нет/файл.txt"), "x"));
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST(TextViewer, ClosingWithChangesAsks)
{
    const QString path = WriteFile("original");
    struct Case { ui::Answer answer; bool closes; const char* onDisk; };
    const Case cases[] = {
        {ui::Answer::Cancel, false, "original"},
        {ui::Answer::No, true, "original"},
        {ui::Answer::Yes, true, "changed"},
    };
    for (const Case& c : cases) {
        TextViewerWindow w;
        w.ОткрытьФайл(path);
        w.show();
        w.Text1->setPlainText(QStringLiteral("changed"));
        ui::Dialogs::ClearScript();
        ui::Dialogs::QueueAnswer(c.answer);
        EXPECT_EQ(w.close(), c.closes);
        ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
        EXPECT_EQ(ui::Dialogs::Shown()[0].text, QStringLiteral("Электронный документ не был сохранен. Сохранить?"));
        EXPECT_EQ(ui::Dialogs::Shown()[0].buttons, ui::Buttons::YesNoCancel);
        EXPECT_EQ(ReadAll(path), QByteArray(c.onDisk));
        // The Yes case leaves "changed" on disk, so the file is put back for the next case and for
        // the check after the loop, which both start from "original".
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("original");
    }

    // Unchanged, or changed only by line breaks at the end: closes without a question.
    TextViewerWindow w;
    w.ОткрытьФайл(path);
    w.show();
    w.Text1->setPlainText(QStringLiteral("original\n\n"));
    ui::Dialogs::ClearScript();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(ui::Dialogs::Shown().empty());
}

TEST(TextViewer, ModifiedMark)
{
    struct Case { const char* txt; const char* edited; bool marked; };
    const Case cases[] = {
        {"abc", "abc\n\n", false},
        {"abc\r\n", "abc", false},
        {"", "\n\n", true},       // two breaks alone count as one: differs from nothing
        {"abc", "abd", true},
    };
    for (const Case& c : cases) {
        TextViewerWindow w;
        w.sd = QStringLiteral("/tmp");
        w.sfl = QStringLiteral("a.txt");
        w.txt = QString::fromUtf8(c.txt);
        w.Form_Load();
        w.Text1->setPlainText(QString::fromUtf8(c.edited));
        EXPECT_EQ(w.windowTitle().endsWith(QStringLiteral(" *")), c.marked) << c.edited;
        // A real change must give exactly one mark: the cases already marked get no second one,
        // and the unmarked ones get their first.
        w.Text1->appendPlainText(QStringLiteral("more"));
        EXPECT_EQ(w.windowTitle().count(QLatin1Char('*')), 1) << c.edited;
        w.txt = w.Text1->toPlainText();   // leave without a question
    }
}

TEST(TextViewer, FindFontAndLines)
{
    TextViewerWindow w;
    w.sd = QStringLiteral("/tmp");
    w.sfl = QStringLiteral("log.txt");
    w.sLog = true;
    w.txt = QStringLiteral("Первая строка\nвторая СТРОКА\nтретья");
    w.Form_Load();
    EXPECT_FALSE(w.Button(QStringLiteral("Macro"))->isVisible());
    EXPECT_EQ(w.StatusText(), QStringLiteral("Строка 1"));

    ui::Dialogs::ClearScript();
    ui::Dialogs::QueueInput(QStringLiteral("Строка"));
    w.FindInText(true);
    EXPECT_EQ(w.Text1->textCursor().selectedText(), QStringLiteral("строка"));
    w.FindInText(false);   // F3: the next one, whatever its case
    EXPECT_EQ(w.Text1->textCursor().selectedText(), QStringLiteral("СТРОКА"));
    w.ShowCaretLine();
    EXPECT_EQ(w.StatusText(), QStringLiteral("Строка 2"));
    w.FindInText(false);   // wraps to the first
    // The two matches start at 7 and 21; after the one at 21 the search finds nothing further down
    // and goes on from the top.
    EXPECT_EQ(w.Text1->textCursor().selectionStart(), 7);

    ui::Dialogs::QueueInput(QStringLiteral("нет такого"));
    w.FindInText(true);
    ASSERT_TRUE(ui::Dialogs::LastShown());
    EXPECT_EQ(ui::Dialogs::LastShown()->text, QStringLiteral("Значение не найдено."));
    ui::Dialogs::QueueInput(std::nullopt);
    const size_t before = ui::Dialogs::Shown().size();
    w.FindInText(false);   // the search text was cleared: F3 asks again
    EXPECT_EQ(ui::Dialogs::Shown().size(), before + 1);
    EXPECT_EQ(ui::Dialogs::Shown().back().kind, ui::ShownBox::Input);

    struct FontCase { int from; bool larger; int to; };
    // 4 and 40 are the ends of the range, where a further step changes nothing. A step is not
    // always one point: 5 goes down to 4, but 10 goes up to 12.
    for (const FontCase& c : {FontCase{40, true, 40}, FontCase{5, false, 4}, FontCase{4, false, 4}, FontCase{10, true, 12}}) {
        QFont f = w.Text1->font();
        f.setPointSize(c.from);
        w.Text1->setFont(f);
        w.StepFontSize(c.larger);
        EXPECT_EQ(w.Text1->font().pointSize(), c.to) << c.from;
    }

    // Matches do not overlap and the start position counts from 1. In "aaaa" the pairs at 1 and 3
    // give 2, not 3; from position 2 the pair at 2 leaves a single letter, which gives 1.
    EXPECT_EQ(TextViewerWindow::StrUtils_GetCountSubStrings(QStringLiteral("aaaa"), QStringLiteral("aa"), 1), 2);
    EXPECT_EQ(TextViewerWindow::StrUtils_GetCountSubStrings(QStringLiteral("aaaa"), QStringLiteral("aa"), 2), 1);
    EXPECT_EQ(TextViewerWindow::StrUtils_GetCountSubStrings(QString(), QStringLiteral("a"), 1), 0);
    w.txt = w.Text1->toPlainText();
}
