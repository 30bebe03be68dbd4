#pragma once
// The one seam through which the program shows message boxes, input boxes and file and colour
// dialogs. Tests run it scripted: answers are queued beforehand and every box shown is recorded,
// so any window can be driven headless.
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

namespace ui {

// The caption of every message box that names no caption of its own.
inline const QString kProgramTitle = QStringLiteral("Бланкор Rovaduzar");

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { OK, Cancel, Yes, No, Retry, Abort, Ignore };

// The answer of a question that changes nothing: the one a question takes when the user cannot
// give one (the end of the session), so that nothing is written that the user did not confirm.
// Every question (more than one button) names it; there is no default. Mostly it is one of the
// question's buttons ("Нет" of a question whose "Да" writes, "Да" of one whose "Да" keeps things
// as they are); Stop() names an answer the question does not offer ("Отмена" of a Yes/No question
// both of whose answers write) on which its command stops.
struct SafeAnswer {
    constexpr explicit SafeAnswer(Answer a) : answer(a) {}
    static constexpr SafeAnswer Stop(Answer a)
    {
        SafeAnswer s(a);
        s.stops = true;
        return s;
    }
    Answer answer;
    bool stops = false;  // an answer the buttons do not offer, on which the command stops
};
// Whether safe is one of the answers of buttons, or declared as the answer its command stops on.
bool SafeAnswerFits(Buttons buttons, SafeAnswer safe);

namespace detail {
// Not constexpr: a message (OK alone) names its buttons by a constant, and a question has no
// short form; the compiler names this function where one is asked without its safe answer.
void AQuestionNamesItsSafeAnswer();
}  // namespace detail

// The buttons of a message that asks nothing: OK alone, known when the program is built. Any other
// buttons make a question, asked with the form that names its Enter default and safe answer.
class MessageButtons {
public:
    consteval MessageButtons(Buttons b) : buttons(b)
    {
        if (b != Buttons::OK)
            detail::AQuestionNamesItsSafeAnswer();
    }
    Buttons buttons;
};

struct ShownBox {
    enum Kind { Message, Input, OpenFile, SaveFile, Folder, Colour } kind = Message;
    QString text;     // message or prompt
    QString caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::OK;
    QString defaultText;  // input boxes: the default; file dialogs: the start folder
    QString filter;       // file dialogs
    Answer defaultButton = Answer::OK;  // message boxes: the button Enter presses (OK: the first one)
    int filterIndex = 0;  // file dialogs: the filter they opened with (1-based), 0 when none was given
    Answer safeAnswer = Answer::OK;  // message boxes: the answer that changes nothing
    // Message boxes: not put before the user (the end of the session, or a close under way) and
    // answered with the safe answer; what they said went to the log.
    bool unshown = false;
};

class Dialogs {
public:
    // MsgBox: a message with OK alone. An empty caption gives kProgramTitle. The parent defaults to
    // the active window.
    static Answer Message(const QString& text, MessageButtons buttons = Buttons::OK, Icon icon = Icon::None,
                          const QString& caption = {}, QWidget* parent = nullptr);
    // A question: its buttons, the button that Enter presses (Answer::No for a question whose Yes
    // loses data; Answer::OK: the first button) and its safe answer, which must be one of its
    // buttons or declared as the answer its command stops on (SafeAnswer::Stop).
    static Answer Message(const QString& text, Buttons buttons, Icon icon, const QString& caption, QWidget* parent,
                          Answer defaultButton, SafeAnswer safe);
    // A message box (OK alone) that comes while a close the user gave is under way (the work it
    // cancelled tells why it stopped) or after the end of the session is not shown: its text goes
    // to the log. A question after the end of the session takes its safe answer unshown, and one
    // that is up then takes it at once; the log says which answer each took.
    // InputBox: the text typed, or nullopt on Cancel.
    static std::optional<QString> Input(const QString& prompt, const QString& caption = {},
                                        const QString& defaultText = {}, QWidget* parent = nullptr);
    // File dialogs: the chosen path, or an empty text on Cancel. filterIndex (1-based, as the
    // common dialogs count) is read and updated when given. Filters in Qt's form: "Excel (*.xls);;Все (*)".
    static QString OpenFile(const QString& caption, const QString& folder, const QString& filter,
                            int* filterIndex = nullptr, QWidget* parent = nullptr);
    static QString SaveFile(const QString& caption, const QString& path, const QString& filter,
                            int* filterIndex = nullptr, QWidget* parent = nullptr);
    static QString Folder(const QString& caption, const QString& folder, QWidget* parent = nullptr);
    static std::optional<QColor> Colour(const QColor& initial, QWidget* parent = nullptr);

    // The end of the session (close_deferral.h): every message box that is up takes its safe
    // answer; from then on every message box takes it at once, scripted or not, and every input
    // box, file and colour dialog shown answers as Cancel, unshown (each is still recorded).
    static void DismissOpen();
    // Where the texts of the boxes that were not shown go (the program's log); until one is given,
    // Qt's warnings.
    static void SetLog(void (*log)(const QString& message));

    // Scripting (tests). Scripted mode is on when the environment variable BLANKOR_SCRIPTED_DIALOGS
    // is "1" at the first call, or after SetScripted(true). In scripted mode nothing is shown:
    // each box takes the next queued answer of its kind; with an empty queue a message box
    // answers its first button (OK or Yes, Retry, Abort), an input box and a file dialog cancel.
    // A message box answered unshown (see Message) takes no queued answer.
    static void SetScripted(bool on);
    static bool Scripted();
    static void QueueAnswer(Answer a);
    static void QueueInput(std::optional<QString> text);   // nullopt = Cancel
    // empty = Cancel; also for Folder. A filter index above 0 is the filter the user ended with.
    static void QueueFile(const QString& path, int filterIndex = 0);
    static void QueueColour(std::optional<QColor> colour);
    static const std::vector<ShownBox>& Shown();
    static std::optional<ShownBox> LastShown();
    static void ClearScript();   // empties the queues and the record
};

}  // namespace ui
