/*
 * Holds one replaceable decoder factory and runs each stored text through a newly made decoder:
 * key first, then input, then result.
 */
#include "card/setting_decoder.h"

#include <exception>
#include <utility>

namespace card {
namespace {

// The function-local static is built on first use, so installing a factory during another unit's
// static initialisation still finds a live object.
SettingDecoderFactory& Factory()
{
    static SettingDecoderFactory factory;
    return factory;
}

// The program's fixed key of the decoder.
const char* const kDecoderKey = "k7m2q9x4c1v8b3n6z5w0ra";

}  // namespace

SettingDecoderFactory SetSettingDecoderFactory(SettingDecoderFactory factory)
{
    return std::exchange(Factory(), std::move(factory));
}

QString DecodeStoredSetting(const QString& stored)
{
    if (stored.isEmpty() || !Factory())
        return {};
    QString result;
    try {
        std::unique_ptr<SettingDecoder> decoder = Factory()();
        if (!decoder)
            return {};
        decoder->SetKey(QString::fromLatin1(kDecoderKey), 0);
        decoder->SetInput(stored);
        result = decoder->Result();
    } catch (const std::exception&) {
        return {};
    }
    return result;
}

}  // namespace card
