// The program's text boxes take plain text alone from the clipboard, whoever holds it and however
// late its data comes.
#include "platform/ui/text_edits.h"
#include "support/test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

QString Pasted(QWidget& edit, QMimeData* data)
{
    QGuiApplication::clipboard()->setMimeData(data);   // the clipboard owns it
    if (auto* p = qobject_cast<QPlainTextEdit*>(&edit)) {
        p->paste();
        return p->toPlainText();
    }
    auto* r = qobject_cast<QTextEdit*>(&edit);
    r->paste();
    return r->toPlainText();
}

TEST(TextEdits, PasteTakesTheTextAloneOrNothing)
{
    for (bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        auto make = [rich]() -> std::unique_ptr<QWidget> {
            if (rich)
                return std::make_unique<ui::TextEdit>();
            return std::make_unique<ui::PlainTextEdit>();
        };
        {
            auto edit = make();
            auto* data = new QMimeData;
            data->setHtml("<b>жирный</b> <img src=\"x.png\">");
            data->setText("Қазақ мәтіні <b>&amp;</b>");
            EXPECT_EQ(Pasted(*edit, data), "Қазақ мәтіні <b>&amp;</b>");
            if (auto* r = qobject_cast<QTextEdit*>(edit.get())) {
                EXPECT_FALSE(r->toHtml().contains("font-weight:700")) << r->toHtml().toStdString();
            }
        }
        {
            auto edit = make();
            auto* data = new QMimeData;
            data->setImageData(QImage(4, 4, QImage::Format_RGB32));
            data->setHtml("<b>только разметка</b>");
            EXPECT_EQ(Pasted(*edit, data), "");
        }
        {
            auto edit = make();
            EXPECT_EQ(Pasted(*edit, new QMimeData), "");
        }
    }
}

// A virtual X display of our own for the paste through the window system; none when Xvfb is missing.
class XDisplay {
public:
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return false;
        // The server tells its display number on our pipe once it accepts clients.
        server_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server_.waitForStarted(30000))
            return false;
        for (int i = 0; i < 600 && !server_.canReadLine() && server_.state() == QProcess::Running; ++i)
            server_.waitForReadyRead(100);
        bool ok = false;
        const int number = server_.readLine().trimmed().toInt(&ok);
        if (!ok)
            return false;
        display_ = QStringLiteral(":%1").arg(number);
        return true;
    }
    ~XDisplay()
    {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(10000);
            }
        }
    }
    QString Name() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

TEST(TextEdits, PasteThroughTheWindowSystemNeverFails)
{
    if (QString(BLANKOR_CLIPBOARD_OWNER).isEmpty())
        GTEST_SKIP() << "no clipboard owner built (libxcb missing)";
    XDisplay display;
    if (!display.Start())
        GTEST_SKIP() << "no Xvfb";
    const QString text = "Қазақ мәтіні <b>&</b> {ФИО}";
    const struct {
        QString edits;
        int delayMs;     // the owner's answers; below 0: it never answers
        bool owner;      // false: nobody holds the clipboard
        QString shown;   // what each text box then holds
    } cases[] = {
        {"plain,rich,card", 0, true, text},
        {"card,plain", 1500, true, text},   // late, within what Qt waits
        {"card", -1, true, ""},             // never: Qt gives up after its wait
        {"plain,rich,card", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edits.toStdString() + " " + std::to_string(c.delayMs) + (c.owner ? "" : " no owner"));
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display.Name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Under the sanitizers a memory fault still ends the probe; what the X libraries keep
        // allocated to the end is theirs, not a leak of ours.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "detect_leaks=0");
        probe.setProcessEnvironment(env);
        QStringList args{c.edits};
        if (c.owner)
            args << BLANKOR_CLIPBOARD_OWNER << text << QString::number(c.delayMs);
        probe.start(BLANKOR_PASTE_PROBE, args);
        ASSERT_TRUE(probe.waitForFinished(120000));
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << err.toStdString();
        ASSERT_EQ(probe.exitCode(), 0) << err.toStdString();
        QStringList wanted;
        for (const QString& kind : c.edits.split(','))
            wanted << kind + ":" + c.shown;
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split('\n'), wanted) << err.toStdString();
    }
}

}  // namespace
