// The safe answer of a question: one of its buttons, or an answer it does not offer that its
// command declares as the one it stops on; any other is a fault of the program that its tests find
// the first time the question is asked (the compile-time half is question_forms.cpp).
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeAnswer, IsOneOfTheButtonsOrAnAnswerTheCommandStopsOn)
{
    using ui::Answer;
    using ui::Buttons;
    using ui::SafeAnswer;
    const struct {
        Buttons buttons;
        SafeAnswer safe;
        bool fits;
    } cases[] = {
        {Buttons::OK, SafeAnswer{Answer::OK}, true},
        {Buttons::OK, SafeAnswer{Answer::No}, false},
        {Buttons::YesNo, SafeAnswer{Answer::No}, true},
        {Buttons::YesNo, SafeAnswer{Answer::Yes}, true},
        {Buttons::YesNo, SafeAnswer{Answer::Cancel}, false},
        {Buttons::YesNo, SafeAnswer::Stop(Answer::Cancel), true},
        {Buttons::YesNo, SafeAnswer::Stop(Answer::No), false},  // offered: not a stop of its own
        {Buttons::YesNoCancel, SafeAnswer{Answer::Cancel}, true},
        {Buttons::YesNoCancel, SafeAnswer{Answer::OK}, false},
        {Buttons::OKCancel, SafeAnswer{Answer::Cancel}, true},
        {Buttons::OKCancel, SafeAnswer{Answer::No}, false},
        {Buttons::RetryCancel, SafeAnswer{Answer::Cancel}, true},
        {Buttons::RetryCancel, SafeAnswer{Answer::Abort}, false},
        {Buttons::AbortRetryIgnore, SafeAnswer{Answer::Abort}, true},
        {Buttons::AbortRetryIgnore, SafeAnswer{Answer::Cancel}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << int(c.buttons) << ", answer " << int(c.safe.answer)
                                        << (c.safe.stops ? " (stop)" : ""));
        EXPECT_EQ(ui::SafeAnswerFits(c.buttons, c.safe), c.fits);
    }
}

TEST(SafeAnswer, TheBoxRecordsTheEnterDefaultAndTheSafeAnswer)
{
    ui::Dialogs::SetScripted(true);
    ui::Dialogs::ClearScript();
    ui::Dialogs::Message(QStringLiteral("Удалить строку?"), ui::Buttons::YesNo, ui::Icon::Warning, {}, nullptr,
                         ui::Answer::No, ui::SafeAnswer{ui::Answer::No});
    ui::Dialogs::Message(QStringLiteral("Готово."));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 2u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].defaultButton, ui::Answer::No);
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::No);
    EXPECT_EQ(ui::Dialogs::Shown()[1].buttons, ui::Buttons::OK);
    EXPECT_EQ(ui::Dialogs::Shown()[1].safeAnswer, ui::Answer::OK);
}

// A question whose safe answer its command does not know stops the test program that asks it.
TEST(SafeAnswerDeathTest, AQuestionWhoseSafeAnswerIsNoneOfItsOwnStopsTheTests)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ui::Dialogs::SetScripted(true);
    EXPECT_DEATH(ui::Dialogs::Message(QStringLiteral("Очистить список?"), ui::Buttons::YesNo, ui::Icon::Question, {},
                                      nullptr, ui::Answer::No, ui::SafeAnswer{ui::Answer::Cancel}),
                 "safe answer");
    // Declared as the answer the command stops on, the same answer is the question's own.
    ui::Dialogs::ClearScript();
    ui::Dialogs::Message(QStringLiteral("Очистить список?"), ui::Buttons::YesNo, ui::Icon::Question, {}, nullptr,
                         ui::Answer::No, ui::SafeAnswer::Stop(ui::Answer::Cancel));
    ASSERT_EQ(ui::Dialogs::Shown().size(), 1u);
    EXPECT_EQ(ui::Dialogs::Shown()[0].safeAnswer, ui::Answer::Cancel);
}

}  // namespace
