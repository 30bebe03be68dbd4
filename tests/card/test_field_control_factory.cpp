// The key of a control of a family, as the field-control factory names its controls.
#include "card/field_control_factory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace card;

TEST(FieldControlFactory, ControlKeyOfEachFamily)
{
    struct Case {
        const char* family;
        std::optional<int> index;
        int key;
    } cases[] = {
        {"Text1", 5, 5},
        {"Text2", 5, 30000 + 5},
        {"Text3", 0, 2 * 30000},
        {"Cm1", 0, 0},
        {"Cm2", 3, 30000 + 3},
        {"TextKZ1", 3, 3},
        {"Textf62", 1, 30000 + 1},
        {"Cmd", 2, 9 * 30000 + 2},          // a letter counts 10
        {"Label10", 4, 9 * 30000 + 4},      // so does 0
        {"Text1", 0, 0},                    // a valid key, not a failure
        {"Command1", std::nullopt, -1},     // a single button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(GetControlKey(QString::fromUtf8(c.family), c.index), c.key);
    }
    // The same read from the controls themselves.
    QLineEdit box;
    box.setObjectName("TextKZ1");
    box.setProperty(kControlIndexProperty, 3);
    EXPECT_EQ(GetControlKey(&box), 3);
    QPushButton cmd;
    cmd.setObjectName("Cmd");
    cmd.setProperty(kControlIndexProperty, 2);
    EXPECT_EQ(GetControlKey(&cmd), 270002);
    QLineEdit named;
    named.setObjectName("Text2_5");
    EXPECT_EQ(GetControlKey(&named), 30005);
    named.setObjectName("Cmd_12");
    EXPECT_EQ(GetControlKey(&named), 270012);
    named.setObjectName("Text1_");
    EXPECT_EQ(GetControlKey(&named), -1);
    QPushButton lone;
    lone.setObjectName("Ok");
    EXPECT_EQ(GetControlKey(&lone), -1);
    EXPECT_EQ(GetControlKey(nullptr), -1);
}
