/*
 * Asks the user through Qt's modal dialogs, or takes the answers from queues when scripted.
 * Message first checks whether the box may be shown at all, then the script, and only then puts up
 * a QMessageBox; the input, file and colour dialogs look at the script first and at the end of the
 * session second. The script, the record of boxes, the list of open boxes and the log function are
 * shared by the whole process. DismissOpen works through that list: it marks the boxes and ends
 * their loops, and the waiting Message calls return the safe answers themselves.
 */
#include "platform/ui/dialogs.h"

#include "platform/ui/close_deferral.h"
#include "platform/ui/work_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <QPointer>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>

namespace ui {

namespace {

struct Script {
    bool initialised = false;
    bool on = false;
    std::deque<Answer> answers;
    std::deque<std::pair<bool, QString>> inputs;  // (typed, text); not typed = Cancel
    std::deque<std::pair<QString, int>> files;   // (path, filter index the user ended with)
    std::deque<std::optional<QColor>> colours;
    // Message and Input add to this in either mode, the file and colour dialogs only when
    // scripted.
    std::vector<ShownBox> shown;
};

Script& S()
{
    static Script s;
    // The environment is read once, at the first use of the script. SetScripted comes through here
    // too, so its value is set after that reading and stands.
    if (!s.initialised) {
        s.initialised = true;
        s.on = qEnvironmentVariable("BLANKOR_SCRIPTED_DIALOGS") == QLatin1String("1");
    }
    return s;
}

// Not a plain lookup: while a job runs, ParentDuringWork brings the work's dialog up and returns
// it, whatever parent was asked for.
QWidget* ParentOr(QWidget* parent)
{
    // While long work runs, above its dialog: the work's windows take no input then.
    return work::ParentDuringWork(parent ? parent : QApplication::activeWindow());
}

Answer FirstAnswer(Buttons b)
{
    switch (b) {
    case Buttons::OK:
    case Buttons::OKCancel: return Answer::OK;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::OK;
}

QString AnswerName(Answer a)
{
    switch (a) {
    case Answer::OK: return QStringLiteral("ОК");
    case Answer::Cancel: return QStringLiteral("Отмена");
    case Answer::Yes: return QStringLiteral("Да");
    case Answer::No: return QStringLiteral("Нет");
    case Answer::Retry: return QStringLiteral("Повторить");
    case Answer::Abort: return QStringLiteral("Прервать");
    case Answer::Ignore: return QStringLiteral("Пропустить");
    }
    return {};
}

void (*g_log)(const QString& message) = nullptr;

// The text is an argument of qWarning, not its format, so a "%" in a message is printed as it
// stands.
void Log(const QString& line)
{
    if (g_log)
        g_log(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

void LogSafeAnswer(const QString& question, Answer safe)
{
    Log(QStringLiteral("Завершение сеанса: на вопрос \"") + question + QStringLiteral("\" принят ответ \"") +
        AnswerName(safe) + QLatin1Char('"'));
}

// The answer of a box that is not put before the user, its text logged: every box after the end
// of the session (a question its safe answer), and a message while a close is under way.
std::optional<Answer> UnshownAnswer(const QString& text, Buttons buttons, Answer safe)
{
    if (work::SessionEnding()) {
        if (buttons == Buttons::OK) {
            Log(QStringLiteral("Завершение сеанса: сообщение не показано: ") + text);
            return Answer::OK;
        }
        LogSafeAnswer(text, safe);
        return safe;
    }
    // Only a message is held back by a pending close; a question still goes to the user, as
    // nullopt tells the caller to show it.
    if (buttons == Buttons::OK && work::ClosePending()) {
        Log(QStringLiteral("Окно закрывается: сообщение не показано: ") + text);
        return Answer::OK;
    }
    return std::nullopt;
}

// The message boxes that are up, the innermost last: the end of the session answers them.
struct OpenBox {
    QPointer<QMessageBox> box;
    // Kept apart from the result of exec(): done(NoButton) gives 0, which Message would read as No
    // or Cancel. A Yes/No question whose safe answer is Yes would then return No.
    bool dismissed = false;
};
// The pointers are not owned: each points to a local of a Message call still waiting in exec(),
// and OpenBoxScope takes it out before that local goes.
std::vector<OpenBox*>& OpenBoxes()
{
    static std::vector<OpenBox*> open;
    return open;
}

struct OpenBoxScope {
    explicit OpenBoxScope(OpenBox* b) : box(b) { OpenBoxes().push_back(b); }
    ~OpenBoxScope()
    {
        auto& open = OpenBoxes();
        open.erase(std::remove(open.begin(), open.end(), box), open.end());
    }
    OpenBoxScope(const OpenBoxScope&) = delete;
    OpenBoxScope& operator=(const OpenBoxScope&) = delete;
    OpenBox* box;
};

// Counts from 1: in "Excel (*.xls);;Все (*)" index 2 gives "Все (*)". An index of 0 or 3 gives an
// empty text, which leaves the first choice of filter to Qt.
QString FilterAt(const QString& filter, int index)
{
    const QStringList parts = filter.split(QStringLiteral(";;"));
    if (index >= 1 && index <= parts.size())
        return parts.at(index - 1);
    return {};
}

// The reverse of FilterAt, by the filter's whole text: "Все (*)" above gives 2. An unknown filter
// gives 1, and one listed twice its first place.
int IndexOf(const QString& filter, const QString& selected)
{
    const QStringList parts = filter.split(QStringLiteral(";;"));
    const int i = parts.indexOf(selected);
    return i < 0 ? 1 : i + 1;
}

}  // namespace

bool SafeAnswerFits(Buttons buttons, SafeAnswer safe)
{
    const auto among = [&](std::initializer_list<Answer> answers) {
        return std::find(answers.begin(), answers.end(), safe.answer) != answers.end();
    };
    bool offered = false;
    switch (buttons) {
    case Buttons::OK: offered = among({Answer::OK}); break;
    case Buttons::OKCancel: offered = among({Answer::OK, Answer::Cancel}); break;
    case Buttons::YesNo: offered = among({Answer::Yes, Answer::No}); break;
    case Buttons::YesNoCancel: offered = among({Answer::Yes, Answer::No, Answer::Cancel}); break;
    case Buttons::RetryCancel: offered = among({Answer::Retry, Answer::Cancel}); break;
    case Buttons::AbortRetryIgnore: offered = among({Answer::Abort, Answer::Retry, Answer::Ignore}); break;
    }
    // An answer declared with Stop() must not be on a button. For YesNo, Stop(Cancel) fits, while
    // a plain Cancel or Stop(No) does not.
    return safe.stops ? !offered : offered;
}

// A null pointer brings back Qt's warnings.
void Dialogs::SetLog(void (*log)(const QString& message)) { g_log = log; }

void Dialogs::DismissOpen()
{
    // Innermost first: each box's loop ends, then the one it stood above.
    const std::vector<OpenBox*> open = OpenBoxes();
    // Walks a copy, so the list may change meanwhile. done() only ends a box's loop; the Message
    // calls go on once control is back with them, so dismissed has to be set by then.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        (*it)->dismissed = true;
        if ((*it)->box)
            (*it)->box->done(QMessageBox::NoButton);
    }
}

void Dialogs::SetScripted(bool on) { S().on = on; }
bool Dialogs::Scripted() { return S().on; }
void Dialogs::QueueAnswer(Answer a) { S().answers.push_back(a); }
void Dialogs::QueueInput(std::optional<QString> text)
{
    // The flag keeps Cancel apart from an empty text: QueueInput(QString()) stores (true, "") and
    // Input returns "", while nullopt stores (false, "") and Input returns nullopt.
    S().inputs.emplace_back(text.has_value(), text.value_or(QString()));
}
void Dialogs::QueueFile(const QString& path, int filterIndex) { S().files.emplace_back(path, filterIndex); }
void Dialogs::QueueColour(std::optional<QColor> colour) { S().colours.push_back(colour); }
// This is the live record: the next box may move its elements and ClearScript removes them.
// LastShown gives a copy, which stays valid.
const std::vector<ShownBox>& Dialogs::Shown() { return S().shown; }
std::optional<ShownBox> Dialogs::LastShown()
{
    if (S().shown.empty())
        return std::nullopt;
    return S().shown.back();
}
void Dialogs::ClearScript()
{
    // Scripted mode itself stays as it was.
    Script& s = S();
    s.answers.clear();
    s.inputs.clear();
    s.files.clear();
    s.colours.clear();
    s.shown.clear();
}

Answer Dialogs::Message(const QString& text, MessageButtons buttons, Icon icon, const QString& caption,
                        QWidget* parent)
{
    // The consteval constructor of MessageButtons lets only OK through, so OK fits as the safe
    // answer.
    return Message(text, buttons.buttons, icon, caption, parent, Answer::OK, SafeAnswer{Answer::OK});
}

Answer Dialogs::Message(const QString& text, Buttons buttons, Icon icon, const QString& caption,
                        QWidget* parent, Answer defaultButton, SafeAnswer safe)
{
    // Checked before anything else, so a misfit is found even when the user is never asked.
    // Outside scripted mode the question goes on after the log line; in scripted mode qFatal ends
    // the program.
    if (!SafeAnswerFits(buttons, safe)) {
        // A fault of the program's, which its tests find: the answer taken at the end of the
        // session must be one the command that asks knows.
        Log(QStringLiteral("Ошибка программы: безопасный ответ \"") + AnswerName(safe.answer) +
            QStringLiteral("\" не подходит к кнопкам вопроса \"") + text + QLatin1Char('"'));
        if (S().on)
            qFatal("A question's safe answer is neither one of its buttons nor declared as the one its command stops on");
    }
    const QString title = caption.isEmpty() ? kProgramTitle : caption;
    Script& s = S();
    ShownBox record{ShownBox::Message, text, title, icon, buttons, {}, {}, defaultButton};
    // Set by name: filterIndex stands between defaultButton and safeAnswer in ShownBox, so the
    // list above stops short of it.
    record.safeAnswer = safe.answer;
    if (const std::optional<Answer> unshown = UnshownAnswer(text, buttons, safe.answer)) {
        record.unshown = true;
        s.shown.push_back(record);
        return *unshown;
    }
    // Recorded before the box is up, so a box opened over this one while it waits comes after it
    // in the record.
    s.shown.push_back(record);
    if (s.on) {
        if (s.answers.empty())
            return FirstAnswer(buttons);
        // Returned as queued, without a check against the buttons: a queued Yes answers an
        // OKCancel question with Yes.
        Answer a = s.answers.front();
        s.answers.pop_front();
        return a;
    }

    QMessageBox box(ParentOr(parent));
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons sb;
    switch (buttons) {
    case Buttons::OK: sb = QMessageBox::Ok; break;
    case Buttons::OKCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case Buttons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case Buttons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case Buttons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    }
    // The buttons must be there before the default is chosen, as Qt takes as default only a button
    // the box has.
    box.setStandardButtons(sb);
    switch (defaultButton) {
    case Answer::No: box.setDefaultButton(QMessageBox::No); break;
    case Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    // OK, Retry, Abort and Ignore set nothing, which leaves the default to Qt.
    default: break;
    }
    OpenBox open{&box};
    // Declared after open, so it is destroyed first and the list never holds a dead entry, also
    // when exec() is left by an exception.
    const OpenBoxScope scope(&open);
    const int pressed = box.exec();
    // Looked at before pressed, which holds no real choice of the user's when the box was
    // dismissed.
    if (open.dismissed) {
        // Answered by the end of the session.
        if (buttons == Buttons::OK) {
            Log(QStringLiteral("Завершение сеанса: сообщение закрыто: ") + text);
            return Answer::OK;
        }
        LogSafeAnswer(text, safe.answer);
        return safe.answer;
    }
    switch (pressed) {
    case QMessageBox::Ok: return Answer::OK;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    // Cancel has no case of its own and arrives here with any other result. A Yes/No question
    // offers no Cancel, so its caller gets No.
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

std::optional<QString> Dialogs::Input(const QString& prompt, const QString& caption,
                                      const QString& defaultText, QWidget* parent)
{
    const QString title = caption.isEmpty() ? kProgramTitle : caption;
    Script& s = S();
    s.shown.push_back({ShownBox::Input, prompt, title, Icon::None, Buttons::OKCancel, defaultText, {}});
    // The script comes before the check for the end of the session, so a queued text is returned
    // even then.
    if (s.on) {
        if (s.inputs.empty())
            return std::nullopt;
        // A copy, not a reference: pop_front destroys the element.
        const auto [typed, text] = s.inputs.front();
        s.inputs.pop_front();
        if (!typed)
            return std::nullopt;
        return text;
    }
    if (work::SessionEnding())
        return std::nullopt;
    bool ok = false;
    const QString v = QInputDialog::getText(ParentOr(parent), title, prompt, QLineEdit::Normal,
                                            defaultText, &ok);
    // ok tells an empty text that was accepted from Cancel; the returned string alone could not.
    if (!ok)
        return std::nullopt;
    return v;
}

static QString ScriptedFile(ShownBox::Kind kind, const QString& caption, const QString& folder,
                            const QString& filter, int* filterIndex = nullptr)
{
    Script& s = S();
    ShownBox box{kind, {}, caption, Icon::None, Buttons::OKCancel, folder, filter};
    // The index the dialog opens with is recorded before the queued one replaces it. With
    // *filterIndex at 1 and ("a.xls", 2) queued, the record says 1 and the caller gets 2; with
    // ("", 2), a Cancel, the caller's index stays 1.
    box.filterIndex = filterIndex ? *filterIndex : 0;
    s.shown.push_back(box);
    if (s.files.empty())
        return {};
    const auto [path, index] = s.files.front();
    s.files.pop_front();
    if (!path.isEmpty() && filterIndex && index > 0)
        *filterIndex = index;
    return path;
}

QString Dialogs::OpenFile(const QString& caption, const QString& folder, const QString& filter,
                          int* filterIndex, QWidget* parent)
{
    if (S().on)
        return ScriptedFile(ShownBox::OpenFile, caption, folder, filter, filterIndex);
    if (work::SessionEnding())
        return {};
    // Goes in as the filter to start with and comes back as the one the user ended with. Without
    // filterIndex the first filter is used.
    QString selected = FilterAt(filter, filterIndex ? *filterIndex : 1);
    const QString path = QFileDialog::getOpenFileName(ParentOr(parent), caption, folder, filter, &selected);
    if (!path.isEmpty() && filterIndex)
        *filterIndex = IndexOf(filter, selected);
    return path;
}

QString Dialogs::SaveFile(const QString& caption, const QString& pathHint, const QString& filter,
                          int* filterIndex, QWidget* parent)
{
    if (S().on)
        return ScriptedFile(ShownBox::SaveFile, caption, pathHint, filter, filterIndex);
    if (work::SessionEnding())
        return {};
    QString selected = FilterAt(filter, filterIndex ? *filterIndex : 1);
    const QString path = QFileDialog::getSaveFileName(ParentOr(parent), caption, pathHint, filter, &selected);
    // After a Cancel the caller's index stays as it was.
    if (!path.isEmpty() && filterIndex)
        *filterIndex = IndexOf(filter, selected);
    return path;
}

QString Dialogs::Folder(const QString& caption, const QString& folder, QWidget* parent)
{
    if (S().on)
        return ScriptedFile(ShownBox::Folder, caption, folder, {});
    if (work::SessionEnding())
        return {};
    return QFileDialog::getExistingDirectory(ParentOr(parent), caption, folder);
}

std::optional<QColor> Dialogs::Colour(const QColor& initial, QWidget* parent)
{
    Script& s = S();
    if (s.on) {
        s.shown.push_back({ShownBox::Colour, {}, {}, Icon::None, Buttons::OKCancel, {}, {}});
        if (s.colours.empty())
            return std::nullopt;
        // The queued value is itself optional: a queued nullopt is a Cancel, the same result as an
        // empty queue.
        auto v = s.colours.front();
        s.colours.pop_front();
        return v;
    }
    if (work::SessionEnding())
        return std::nullopt;
    const QColor c = QColorDialog::getColor(initial, ParentOr(parent));
    // Qt reports Cancel as an invalid colour.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

}  // namespace ui
