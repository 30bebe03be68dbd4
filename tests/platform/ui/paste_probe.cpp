// A program of the paste tests: paste_probe EDITS [OWNER TEXT DELAY_MS]. It starts the clipboard
// owner (when given) and waits until it holds the clipboard, then pastes with Ctrl+V into each
// text box named in EDITS ("plain,rich,card") and prints what each then holds, a line each.
#include "card/card_widgets.h"
#include "platform/ui/text_edits.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 5) {
        std::fprintf(stderr, "usage: paste_probe EDITS [OWNER TEXT DELAY_MS]\n");
        return 2;
    }
    QProcess owner;
    if (args.size() == 5) {
        owner.start(args[2], {args[3], args[4]});
        if (!owner.waitForReadyRead(30000) || owner.readLine().trimmed() != "ready") {
            std::fprintf(stderr, "paste_probe: the clipboard owner did not start: %s\n",
                         owner.readAllStandardError().constData());
            return 3;
        }
    }
    for (const QString& kind : args[1].split(QLatin1Char(','))) {
        std::unique_ptr<QWidget> edit;
        if (kind == QLatin1String("plain"))
            edit = std::make_unique<ui::PlainTextEdit>();
        else if (kind == QLatin1String("rich"))
            edit = std::make_unique<ui::TextEdit>();
        else if (kind == QLatin1String("card"))
            edit = std::make_unique<card::CardTextEdit>();
        else
            return 2;
        edit->show();
        edit->setFocus();
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        QString text;
        if (auto* p = qobject_cast<QPlainTextEdit*>(edit.get()))
            text = p->toPlainText();
        else if (auto* r = qobject_cast<QTextEdit*>(edit.get()))
            text = r->toPlainText();
        std::printf("%s:%s\n", kind.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
    }
    if (owner.state() != QProcess::NotRunning) {
        owner.kill();
        owner.waitForFinished(10000);
    }
    return 0;
}
