// The forms in which the program may show a message box, compiled by the tests of the build
// (tests/CMakeLists.txt): QUESTION_FORM 0, every form the program uses, must compile; each other
// form asks a question without naming its safe answer, and must not compile with the same flags.
#include "platform/ui/dialogs.h"

#ifndef QUESTION_FORM
#define QUESTION_FORM 0
#endif

namespace {

[[maybe_unused]] void Forms(ui::Buttons known)
{
    const QString text = QStringLiteral("Удалить строку?");
    // Messages: OK alone.
    ui::Dialogs::Message(text);
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning);
    ui::Dialogs::Message(text, ui::Buttons::OK, ui::Icon::Warning, {}, nullptr);
    // Questions, each with its Enter default and its safe answer; the buttons may come at run time.
    ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr, ui::Answer::No,
                         ui::SafeAnswer{ui::Answer::No});
    ui::Dialogs::Message(text, ui::Buttons::YesNoCancel, ui::Icon::Question, {}, nullptr, ui::Answer::OK,
                         ui::SafeAnswer{ui::Answer::Cancel});
    ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr, ui::Answer::OK,
                         ui::SafeAnswer::Stop(ui::Answer::Cancel));
    ui::Dialogs::Message(text, known, ui::Icon::Question, {}, nullptr, ui::Answer::OK, ui::SafeAnswer{ui::Answer::No});

#if QUESTION_FORM == 1
    // A question in the form of a message.
    ui::Dialogs::Message(text, ui::Buttons::YesNo);
#elif QUESTION_FORM == 2
    ui::Dialogs::Message(text, ui::Buttons::YesNoCancel, ui::Icon::Question, {}, nullptr);
#elif QUESTION_FORM == 3
    ui::Dialogs::Message(text, ui::Buttons::OKCancel, ui::Icon::Question);
#elif QUESTION_FORM == 4
    // Its Enter default without its safe answer.
    ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr, ui::Answer::No);
#elif QUESTION_FORM == 5
    // Buttons known only at run time, in the form of a message.
    ui::Dialogs::Message(text, known, ui::Icon::Question);
#elif QUESTION_FORM == 6
    // A safe answer that names no answer.
    ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr, ui::Answer::No, ui::SafeAnswer{});
#elif QUESTION_FORM == 7
    // An answer that does not say it is the safe one.
    ui::Dialogs::Message(text, ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr, ui::Answer::No, {ui::Answer::No});
#endif
}

}  // namespace
