#include "shell/splash_about.h"

#include "data/log.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

namespace {

const QString kDescription = QStringLiteral(
    "Программа для печати аттестатов и свидетельств об общем среднем образовании, дипломов о техническом "
    "и профессиональном образовании, свидетельств о профессиональном обучении, медицинских сертификатов, "
    "академических справок.");
const QString kMaker = QStringLiteral("Rovaduzar Soft");

// The product's picture: a stack of blank forms with a seal, drawn here.
QPixmap ProductPicture(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    p.scale(s, s);
    p.setPen(QPen(QColor(60, 60, 90), 1.2));
    p.setBrush(QColor(230, 232, 240));
    p.drawRect(QRectF(14, 6, 38, 50));
    p.setBrush(QColor(250, 250, 252));
    p.drawRect(QRectF(10, 10, 38, 50));
    p.setPen(QPen(QColor(120, 130, 160), 1.5));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(15, 20 + i * 6), QPointF(43, 20 + i * 6));
    p.setPen(QPen(QColor(150, 20, 30), 1.5));
    p.setBrush(QColor(200, 40, 50, 200));
    p.drawEllipse(QPointF(40, 50), 8, 8);
    return pm;
}

QLabel* Picture(QWidget* parent, int size)
{
    auto* l = new QLabel(parent);
    l->setPixmap(ProductPicture(size));
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return l;
}

QFrame* Line(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPointer<SplashScreen> g_modeless;

}  // namespace

QString VersionText()
{
    return QStringLiteral("Версия %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
}

// ---- SplashScreen -------------------------------------------------------------------------------

SplashScreen::SplashScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());

    auto* outer = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(Picture(frame, 96));
    auto* col = new QVBoxLayout;
    row->addLayout(col, 1);

    lblProductName = new QLabel(QStringLiteral("Бланкор"), frame);
    QFont big = lblProductName->font();
    big.setPointSize(22);
    big.setBold(true);
    lblProductName->setFont(big);
    Label1 = new QLabel(frame);
    QFont mid = Label1->font();
    mid.setPointSize(12);
    Label1->setFont(mid);
    lblVersion = new QLabel(frame);
    lblDescription = new QLabel(frame);
    lblDescription->setWordWrap(true);
    lblCompany = new QLabel(frame);
    auto* author = new QLabel(QStringLiteral("Автор и правообладатель: ") + kMaker, frame);
    auto* legal = new QLabel(QStringLiteral("Все права защищены."), frame);
    col->addWidget(lblProductName);
    col->addWidget(Label1);
    col->addWidget(lblVersion);
    col->addWidget(Line(frame));
    col->addWidget(lblDescription);
    col->addStretch();
    col->addWidget(lblCompany);
    col->addWidget(author);
    col->addWidget(legal);
    setFixedWidth(520);

    // Load.
    WriteLog(QStringLiteral("Открытие окна сплеш"));
    lblCompany->setText(kMaker);
    lblVersion->setText(VersionText());
    lblDescription->setText(kDescription);
    QFont small = lblDescription->font();
    small.setPointSize(8);
    lblDescription->setFont(small);
    Label1->setText(QStringLiteral("Rovaduzar"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    // Word-wrapped labels: the height follows the fixed width.
    layout()->activate();
    setFixedHeight(std::max(layout()->totalHeightForWidth(520), 240));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void SplashScreen::Timer1_Timer()
{
    Timer1->stop();
    close();
}

void SplashScreen::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    Timer1->stop();
    close();
}

void ShowSplashModal()
{
    auto* splash = new SplashScreen;
    splash->exec();
}

void ShowSplashModeless()
{
    auto* splash = new SplashScreen;
    g_modeless = splash;
    splash->show();
    splash->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

SplashScreen* VisibleSplash()
{
    return g_modeless && g_modeless->isVisible() ? g_modeless.data() : nullptr;
}

// ---- AboutDialog --------------------------------------------------------------------------------

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(Picture(this, 64));
    auto* col = new QVBoxLayout;
    lblTitle = new QLabel(this);
    QFont f = lblTitle->font();
    f.setPointSize(14);
    f.setBold(true);
    lblTitle->setFont(f);
    lblVersion = new QLabel(this);
    lblDescription = new QLabel(this);
    lblDescription->setWordWrap(true);
    col->addWidget(lblTitle);
    col->addWidget(lblVersion);
    col->addWidget(lblDescription);
    row->addLayout(col, 1);
    layout->addLayout(row);
    layout->addWidget(Line(this));
    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setWordWrap(true);
    layout->addWidget(lblDisclaimer);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    layout->addLayout(buttons);
    setFixedWidth(460);

    // Load.
    WriteLog(QStringLiteral("Открытие окна о Програме"));
    lblVersion->setText(VersionText());
    lblTitle->setText(ui::kProgramTitle);
    lblDescription->setText(
        QStringLiteral("Программа для печати выпускных документов государственного образца Республики Rovaduzar."));
    lblDisclaimer->setText(QStringLiteral(
        "Внимание: данная программа защищена законом об авторском праве. Незаконное воспроизведение или "
        "распространение программы или любой её части влечёт ответственность, установленную законом. ") +
        kMaker + QStringLiteral("."));

    // OK, Enter and Esc unload the window.
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });
}

void AboutDialog::StartSysInfo()
{
    ui::Dialogs::Message(QStringLiteral("System Information Is Unavailable At This Time"), ui::Buttons::OK,
                         ui::Icon::None, {}, this);
}

}  // namespace shell
