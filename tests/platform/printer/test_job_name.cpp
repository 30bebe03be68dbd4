// The job name as IPP carries it: at most 255 bytes of UTF-8, never a character cut in two.
#include "platform/printer/printer.h"

#include <gtest/gtest.h>

namespace platform::printer::test {
namespace {

TEST(JobName, AtMost255BytesCutBetweenCharacters)
{
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {"Иванов Титул диплома.odt", "Иванов Титул диплома.odt"},
        {QString("a").repeated(255), QString("a").repeated(255)},
        {QString("a").repeated(300), QString("a").repeated(255)},
        {QString("Ж").repeated(200), QString("Ж").repeated(127)},               // 2-byte letters: 254 bytes
        {"a" + QString("Ж").repeated(200), "a" + QString("Ж").repeated(127)},   // 255 bytes exactly
        {"ab" + QString("€").repeated(100), "ab" + QString("€").repeated(84)},  // 3-byte signs: 254 bytes
        {"a" + QString::fromUtf8("😀").repeated(70), "a" + QString::fromUtf8("😀").repeated(63)},  // 4-byte: 253
    };
    for (const auto& c : cases) {
        const QByteArray name = JobName(c.title);
        EXPECT_LE(name.size(), 255);
        EXPECT_EQ(QString::fromUtf8(name), c.name) << c.title.size();
    }
}

}  // namespace
}  // namespace platform::printer::test
