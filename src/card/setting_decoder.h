#pragma once
// Decoding of a stored setting (the update-service password shown on the organisation card)
// through an outside decoder. The program ships none: without one every stored text decodes to "".
#include <QString>

#include <functional>
#include <memory>

namespace card {

class SettingDecoder {
public:
    virtual ~SettingDecoder() = default;
    virtual void SetKey(const QString& key, int mode) = 0;
    virtual void SetInput(const QString& stored) = 0;
    virtual QString Result() = 0;
};

using SettingDecoderFactory = std::function<std::unique_ptr<SettingDecoder>()>;

// Installs the factory of the decoder (empty = none); returns the previous one.
SettingDecoderFactory SetSettingDecoderFactory(SettingDecoderFactory factory);

// The decoded text: "" for an empty stored text, without a decoder, or when the decoder fails.
QString DecodeStoredSetting(const QString& stored);

}  // namespace card
