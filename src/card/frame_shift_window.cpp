#include "card/frame_shift_window.h"

#include "data/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/long_work.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace card {

// A to-scale drawing of the first page: its outline, the margins and the frames, the chosen ones
// filled.
class FrameSketch : public QWidget {
public:
    explicit FrameSketch(QWidget* parent) : QWidget(parent) { setMinimumSize(190, 260); }

    office::PageMargins page;
    std::vector<office::FrameInfo> frames;
    int highlighted = -1;   // ordinal; 0 = every frame, -1 none

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        if (page.width <= 0 || page.height <= 0)
            return;
        const double scale = std::min((width() - 10) / double(page.width), (height() - 10) / double(page.height));
        const QPointF origin((width() - page.width * scale) / 2, (height() - page.height * scale) / 2);
        auto r = [&](double x, double y, double w, double h) {
            return QRectF(origin.x() + x * scale, origin.y() + y * scale, w * scale, h * scale);
        };
        p.fillRect(r(0, 0, page.width, page.height), Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r(0, 0, page.width, page.height));
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawRect(r(page.left, page.top, page.width - page.left - page.right, page.height - page.top - page.bottom));
        QFont f = font();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
        p.setFont(f);
        for (const auto& fr : frames) {
            const QRectF box = r(fr.left, fr.top, std::max(fr.width, 100), std::max(fr.height, 100));
            const bool chosen = highlighted == 0 || highlighted == fr.ordinal;
            p.setPen(QPen(chosen ? QColor(0, 90, 200) : Qt::darkGray, 1));
            p.setBrush(chosen ? QColor(0, 120, 255, 60) : Qt::NoBrush);
            p.drawRect(box);
            p.drawText(box.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(fr.ordinal));
        }
    }
};

FrameShiftWindow::FrameShiftWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройка шаблона"));

    auto* frame1 = new QGroupBox(QStringLiteral("Рамки:"), this);
    auto* frameLayout = new QVBoxLayout(frame1);
    const char* options[] = {"Все", "Выбрать рамку", "Таблицы"};
    for (int i = 0; i < 3; ++i)
        Option1[i] = new QRadioButton(QString::fromUtf8(options[i]), frame1);
    for (int i = 0; i < 2; ++i) {
        Cm1[i] = new QComboBox(frame1);
        Cm1[i]->setMinimumContentsLength(24);
        Cm1[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    frameLayout->addWidget(Option1[0]);
    frameLayout->addWidget(Option1[1]);
    frameLayout->addWidget(Cm1[0]);
    frameLayout->addWidget(Option1[2]);
    frameLayout->addWidget(Cm1[1]);
    frameLayout->addStretch();

    auto* frame8 = new QGroupBox(QStringLiteral("Передвинуть (мм)"), this);
    auto* grid = new QGridLayout(frame8);
    const QStyle::StandardPixmap arrows[] = {QStyle::SP_ArrowLeft, QStyle::SP_ArrowUp, QStyle::SP_ArrowRight,
                                             QStyle::SP_ArrowDown};
    const char* tips[] = {"Влево", "Вверх", "Вправо", "Вниз"};
    for (int i = 0; i < 4; ++i) {
        Cmd1[i] = new QToolButton(frame8);
        Cmd1[i]->setIcon(style()->standardIcon(arrows[i]));
        Cmd1[i]->setToolTip(QString::fromUtf8(tips[i]));
        Cmd1[i]->setIconSize(QSize(24, 24));
        Lb[i] = new QLabel(frame8);
        Lb[i]->setMinimumWidth(60);
        Lb[i]->setAlignment(Qt::AlignCenter);
        connect(Cmd1[i], &QToolButton::clicked, this, [this, i] { Cmd1_Click(i); });
    }
    grid->addWidget(Lb[1], 0, 2);
    grid->addWidget(Cmd1[1], 1, 2, Qt::AlignCenter);
    grid->addWidget(Lb[0], 2, 0);
    grid->addWidget(Cmd1[0], 2, 1, Qt::AlignCenter);
    grid->addWidget(Cmd1[2], 2, 3, Qt::AlignCenter);
    grid->addWidget(Lb[2], 2, 4);
    grid->addWidget(Cmd1[3], 3, 2, Qt::AlignCenter);
    grid->addWidget(Lb[3], 4, 2);

    Command1 = new QPushButton(QStringLiteral("Применить и сохранить"), this);
    Command2 = new QPushButton(QStringLiteral("Отмена"), this);
    Sketch = new FrameSketch(this);

    auto* left = new QVBoxLayout;
    left->addWidget(frame1);
    left->addWidget(frame8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    left->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addWidget(Sketch, 1);

    for (int i = 0; i < 3; ++i)
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    for (int i = 0; i < 2; ++i)
        connect(Cm1[i], &QComboBox::currentIndexChanged, this, [this] {
            shiftX_ = shiftY_ = 0;
            Redraw();
        });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Load();
}

FrameShiftWindow::~FrameShiftWindow()
{
    // The controls go after this window's own members: nothing they signal may reach it then.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    CloseDocument();
}

void FrameShiftWindow::Load()
{
    app::DialogResult = false;
    shiftX_ = shiftY_ = 0;
    for (QLabel* l : Lb)
        l->clear();
    for (QComboBox* c : Cm1)
        c->setEnabled(false);
    for (QToolButton* b : Cmd1)
        b->setEnabled(false);
    Command1->setEnabled(false);

    sFile = app::FrameShiftTemplatePath;
    if (sFile.isEmpty() || !QFileInfo(sFile).isFile()) {
        ui::Dialogs::Message(QStringLiteral("Файл шаблона не найден. Настройка шаблона не может быть произведена."),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return;
    }
    // The office opens and reads the template on its own thread while this one waits in the
    // runner, the windows painting, "Отмена" in reach; the work ends before any message.
    std::optional<ui::LongWork> work(std::in_place, QStringLiteral("Открытие шаблона..."), 0, true, this);
    try {
        doc_ = office::Current().OpenText(sFile, false);
    } catch (const office::Error& e) {
        work.reset();
        if (e.number() == office::kErrCancelled) {   // "Отмена", or a close, while the office opened it
            Abandon();
            return;
        }
        // A template that cannot be opened is not replaced by an empty document: nothing could be saved.
        ui::Dialogs::Message(e.description() + QLatin1Char(' ') + QString::number(e.number()), ui::Buttons::OK,
                             ui::Icon::Information, {}, this);
        return;
    }

    // What of the template the office would not read is told, in its own words; the rest can
    // still be moved.
    QStringList unread;
    bool cancelled = false;
    const auto read = [&unread, &cancelled](auto&& step) {
        if (cancelled)
            return;
        try {
            step();
        } catch (const office::Error& e) {
            if (e.number() == office::kErrCancelled)
                cancelled = true;
            else
                unread << e.description() + QLatin1Char(' ') + QString::number(e.number());
        }
    };
    read([this] { frames_ = doc_->Frames(); });
    read([this] { tables_ = doc_->Tables(); });
    {
        // The lists are filled from the frames and tables just read: a choice made by filling
        // them would redraw, and the redraw reads both anew.
        const QSignalBlocker framesList(Cm1[0]);
        const QSignalBlocker tablesList(Cm1[1]);
        for (const auto& f : frames_)
            Cm1[0]->addItem(QString(f.text).remove(QLatin1Char('\r')), f.ordinal);
        for (const auto& t : tables_)
            Cm1[1]->addItem(QString(t.firstCellText).remove(QLatin1Char('\r')).remove(QChar(7)), t.number);
    }
    read([this] { page_ = doc_->Margins(); });
    work.reset();
    if (cancelled) {
        // The office, killed, took the template with it: nothing here can be moved or saved.
        frames_.clear();
        tables_.clear();
        Cm1[0]->clear();
        Cm1[1]->clear();
        Abandon();
        return;
    }
    unread.removeDuplicates();
    if (!unread.isEmpty())
        ui::Dialogs::Message(QStringLiteral("Не удалось прочитать рамки, таблицы или поля шаблона: ") +
                                 unread.join(QStringLiteral("; ")),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
    Command1->setEnabled(true);
    for (QToolButton* b : Cmd1)
        b->setEnabled(true);
    Option1[0]->setChecked(true);
    Option1_Click(0);
    for (QComboBox* c : Cm1)
        if (c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
    shiftX_ = shiftY_ = 0;
    Redraw();
}

ShiftTarget FrameShiftWindow::Target() const
{
    if (Option1[2]->isChecked())
        return ShiftTarget::Table;
    if (Option1[1]->isChecked())
        return ShiftTarget::OneFrame;
    return ShiftTarget::AllFrames;
}

void FrameShiftWindow::Option1_Click(int index)
{
    shiftX_ = shiftY_ = 0;
    if (index < 0 || index > 2)
        return;
    if (!Option1[index]->isChecked())
        Option1[index]->setChecked(true);   // raises this handler again through toggled()
    if (!doc_)
        return;
    const ShiftControls c = ControlsFor(static_cast<ShiftTarget>(index));
    Cm1[0]->setEnabled(c.framesList);
    Cm1[1]->setEnabled(c.tablesList);
    Cmd1[0]->setEnabled(c.leftRight);
    Cmd1[2]->setEnabled(c.leftRight);
    Redraw();
}

void FrameShiftWindow::ОбновитьСдвиг()
{
    const auto texts = ShiftLabels(shiftX_, shiftY_);
    for (int i = 0; i < 4; ++i)
        Lb[i]->setText(texts[i]);
}

void FrameShiftWindow::Cmd1_Click(int index)
{
    if (!doc_ || index < 0 || index > 3)
        return;
    const ShiftTarget target = Target();
    const ShiftStep step = StepOf(static_cast<ShiftArrow>(index));
    if (step.dx != 0 && !ControlsFor(target).leftRight)
        return;
    const int frame = Cm1[0]->currentIndex() >= 0 ? Cm1[0]->currentData().toInt() : -1;
    const int table = Cm1[1]->currentIndex() >= 0 ? Cm1[1]->currentData().toInt() : -1;
    if (!StepAllowed(target, step, frames_, tables_, frame, table))
        return;
    shiftX_ += step.dx;
    shiftY_ += step.dy;
    ОбновитьСдвиг();
    {
        // The step and the new places of the frames, read back for the sketch, are the office's
        // work: the window waits for it in the runner.
        ui::LongWork work(QStringLiteral("Сдвиг рамок шаблона..."), 0, true, this);
        Apply();
        if (!cancelled_)
            Redraw();
    }
    if (cancelled_)
        Abandon();
}

bool FrameShiftWindow::Apply()
{
    bool ok = true;
    try {
        switch (Target()) {
        case ShiftTarget::AllFrames:
            if ((shiftX_ != 0 || shiftY_ != 0) && !frames_.empty()) {
                std::vector<int> all;
                for (const auto& f : frames_)
                    all.push_back(f.ordinal);
                doc_->MoveFrames(all, shiftX_, shiftY_);
            }
            break;
        case ShiftTarget::OneFrame:
            if (Cm1[0]->currentIndex() < 0)
                ok = false;
            else if (shiftX_ != 0 || shiftY_ != 0)
                doc_->MoveFrame(Cm1[0]->currentData().toInt(), shiftX_, shiftY_);
            break;
        case ShiftTarget::Table:
            if (Cm1[1]->currentIndex() < 0)
                ok = false;
            else if (shiftY_ != 0)
                doc_->MoveTable(Cm1[1]->currentData().toInt(), shiftY_);
            break;
        }
    } catch (const office::Error& e) {
        cancelled_ = e.number() == office::kErrCancelled;
        ok = false;
    } catch (...) {
        ok = false;
    }
    // A failed step is not carried over to the next press.
    shiftX_ = shiftY_ = 0;
    return ok;
}

void FrameShiftWindow::Redraw()
{
    if (doc_ && !cancelled_) {
        ui::LongWork work(QStringLiteral("Чтение рамок шаблона..."), 0, true, this);
        try {
            if (Target() == ShiftTarget::Table)
                tables_ = doc_->Tables();
            else
                frames_ = doc_->Frames();
        } catch (const office::Error& e) {
            cancelled_ = e.number() == office::kErrCancelled;
            // The sketch keeps what was read last; the log says why it is not new.
            WriteLog(QStringLiteral("Настройка шаблона: не удалось прочитать шаблон: ") + e.description() +
                     QLatin1Char(' ') + QString::number(e.number()));
        }
    }
    // Called off on its own (a choice of frames): given up here; within a step, by the step.
    if (cancelled_ && doc_ && !ui::LongWork::Running())
        Abandon();
    Sketch->page = page_;
    Sketch->frames = frames_;
    switch (Target()) {
    case ShiftTarget::AllFrames: Sketch->highlighted = 0; break;
    case ShiftTarget::OneFrame:
        Sketch->highlighted = Cm1[0]->currentIndex() >= 0 ? Cm1[0]->currentData().toInt() : -1;
        break;
    case ShiftTarget::Table: Sketch->highlighted = -1; break;
    }
    Sketch->update();
}

void FrameShiftWindow::Command1_Click()
{
    if (!doc_)
        return;
    if (ui::Dialogs::Message(QStringLiteral("Вы действительно хотите применить изменения и сохранить шаблон? Текстовые "
                                            "рамки будут сдвинуты на выбранное Вами количество милиметров."),
                             ui::Buttons::YesNo, ui::Icon::Question, {}, this, ui::Answer::No,
                             ui::SafeAnswer{ui::Answer::No}) != ui::Answer::Yes)
        return;
    // The file as it was stays beside the template as "<name>~" once the new one is in place.
    const QString backup = sFile + QLatin1Char('~');
    const QString staged = sFile + QStringLiteral("~.new");
    QFile::remove(staged);
    const bool copied = QFile::copy(sFile, staged);
    try {
        ui::LongWork work(QStringLiteral("Сохранение шаблона..."), 0, true, this);
        doc_->Save();
    } catch (const office::Error& e) {
        QFile::remove(staged);
        if (e.number() == office::kErrCancelled) {   // the save was called off: the file is as it was
            cancelled_ = true;
            Abandon();
            return;
        }
        ui::Dialogs::Message(QStringLiteral("Произошла ошибка при сохранении шаблона, возможно он не сохранен, ошибка: ") +
                                 QString::number(e.number()) + QLatin1Char(' ') + e.description() + QLatin1Char('.'),
                             ui::Buttons::OK, ui::Icon::Warning, {}, this);
        return;
    }
    if (copied) {
        QFile::remove(backup);
        QFile::rename(staged, backup);
    }
    ui::Dialogs::Message(QStringLiteral("Шаблон успешно сохранен."), ui::Buttons::OK, ui::Icon::Information, {}, this);
    app::DialogResult = true;
    accept();
}

void FrameShiftWindow::Command2_Click()
{
    app::DialogResult = false;
    reject();
}

void FrameShiftWindow::done(int result)
{
    CloseDocument();
    QDialog::done(result);
}

void FrameShiftWindow::CloseDocument()
{
    if (!doc_)
        return;
    try {
        ui::LongWork work(QStringLiteral("Закрытие шаблона..."), 0, true, this);
        doc_->Close();
    } catch (const office::Error& e) {
        // The template is left unsaved either way; the log says why its close failed.
        WriteLog(QStringLiteral("Настройка шаблона: шаблон не закрыт: ") + e.description() + QLatin1Char(' ') +
                 QString::number(e.number()));
    }
    doc_.reset();
}

void FrameShiftWindow::Abandon()
{
    // The office, killed, took the open template with it: the file stays as it was last saved.
    doc_.reset();
    for (QToolButton* b : Cmd1)
        b->setEnabled(false);
    for (QComboBox* c : Cm1)
        c->setEnabled(false);
    Command1->setEnabled(false);
    WriteLog(QStringLiteral("Настройка шаблона прервана: шаблон не сохранен"));
    // Cut short by a close (of a window below, of the program), the message goes to the log.
    ui::Dialogs::Message(QStringLiteral("Работа с LibreOffice прервана. Шаблон не сохранен."), ui::Buttons::OK,
                         ui::Icon::Information, {}, isVisible() ? this : parentWidget());
    app::DialogResult = false;
    if (!isVisible()) {   // still loading: the window does not open
        givenUp_ = true;
        return;
    }
    reject();
}

void ShowTemplateFrameShift()
{
    FrameShiftWindow window(QApplication::activeWindow());
    if (window.GivenUp())
        return;
    window.exec();
}

}  // namespace card
