// The mail values of the settings file: the server, the log-in name and the password under
// "[mail]", as a user types them. The input is a row of choices and texts: for each of the three
// keys the letter case and the blanks of its name, the value's bytes (a line break would end the
// line, so none is typed) and the line's ending; comment lines and a "[Settings]" section with
// the same keys before it, a BOM, and the case of the section's name. Rules: each value reads as
// every byte after the first "=" of its line, exactly as typed (blanks, "=", ";", quotes,
// backslashes and NUL bytes included), never the same key of another section; the support
// letter's recipient is the log-in name as typed; writing a UTF-8 value back unchanged leaves the
// file byte for byte as it was; a new value of one key reads back as written (its line breaks as
// blanks) and the other two still read as typed.
#include "fuzz_support.h"

#include "platform/settings/settings_store.h"
#include "shell/send_mail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace {

const char* const kKeys[] = {"smtpserver", "sendusername", "sendpassword"};
const QString kMissing = QStringLiteral("\x01missing");

QByteArray Ending(fuzz::Input& in)
{
    switch (in.Pick(3)) {
    case 0: return "\r\n";
    case 1: return "\n";
    default: return "\r";
    }
}

// A name as a user may type it: its letter case changed, blanks around it.
QByteArray Typed(const QByteArray& name, fuzz::Input& in)
{
    QByteArray out;
    switch (in.Pick(3)) {
    case 0: out = name; break;
    case 1: out = name.toUpper(); break;
    default:
        out = name;
        out[0] = char(QChar::toUpper(char16_t(out[0])));
        break;
    }
    const QByteArray blanks[] = {"", " ", "\t", "  "};
    const QByteArray before = blanks[in.Pick(4)];
    return before + out + blanks[in.Pick(4)];
}

// Bytes that stay on one line.
QByteArray OneLine(QByteArray bytes)
{
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fuzz::Fail("the settings file is read", path);
    return f.readAll();
}

// A value's bytes as the store reads them: UTF-8, a BOM at their start a character of the value.
QString AsRead(const QByteArray& bytes)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

QString Show(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toPercentEncoding(" =[];#"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Setup(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    QByteArray file;
    if (in.Flag())
        file += "\xEF\xBB\xBF";
    // Comment lines, then the same keys in another section.
    for (int i = in.Pick(3); i > 0; --i) {
        file += in.Flag() ? ";" : "#";
        file += OneLine(in.Counted());
        file += Ending(in);
    }
    if (in.Flag()) {
        file += "[Settings]" + Ending(in);
        for (const char* key : kKeys)
            file += QByteArray(key) + "=не отсюда" + Ending(in);
    }
    file += in.Flag() ? "[MAIL]" : "[mail]";
    file += Ending(in);
    std::array<QByteArray, 3> values;
    for (int k = 0; k < 3; ++k) {
        values[size_t(k)] = OneLine(in.Counted());
        file += Typed(kKeys[k], in) + '=' + values[size_t(k)];
        // The last line may end without a line break.
        if (k < 2 || in.Flag())
            file += Ending(in);
    }
    const int rewritten = in.Pick(3);
    const QString newValue = QString::fromUtf8(in.Rest());

    const QString path = platform::SettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            fuzz::Fail("the settings file is written", path);
    }
    const QString context = QStringLiteral("file: ") + Show(file);
    auto read = [](int k) { return platform::ReadSetting(QStringLiteral("mail"), QString::fromLatin1(kKeys[k]), kMissing); };
    for (int k = 0; k < 3; ++k)
        FUZZ_CHECK(read(k) == AsRead(values[size_t(k)]),
                   context + QStringLiteral("\n") + QString::fromLatin1(kKeys[k]) + QStringLiteral(" reads ") + read(k));
    if (shell::kSupportDeskAddress.isEmpty())
        FUZZ_CHECK(shell::SupportRecipient() == AsRead(values[1]), context + QStringLiteral("\nrecipient ") +
                                                                                   shell::SupportRecipient());

    // The same value written back: nothing changes (a value that is not UTF-8 reads as another text).
    const QByteArray& old = values[size_t(rewritten)];
    if (AsRead(old).toUtf8() == old) {
        FUZZ_CHECK(platform::WriteSetting(QStringLiteral("mail"), QString::fromLatin1(kKeys[rewritten]), read(rewritten)),
                   context);
        FUZZ_CHECK(FileBytes(path) == file, context + QStringLiteral("\nfile now: ") + Show(FileBytes(path)));
    }

    // A new value of one key.
    FUZZ_CHECK(platform::WriteSetting(QStringLiteral("mail"), QString::fromLatin1(kKeys[rewritten]), newValue), context);
    QString expected = newValue;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (int k = 0; k < 3; ++k) {
        const QString want = k == rewritten ? expected : AsRead(values[size_t(k)]);
        FUZZ_CHECK(read(k) == want, context + QStringLiteral("\nwrote ") + QString::fromLatin1(kKeys[rewritten]) +
                                        QStringLiteral("=") + newValue + QStringLiteral("\n") +
                                        QString::fromLatin1(kKeys[k]) + QStringLiteral(" reads ") + read(k) +
                                        QStringLiteral("\nfile now: ") + Show(FileBytes(path)));
    }
    return 0;
}
