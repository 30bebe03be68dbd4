#pragma once
// What every fuzz target shares: the bytes of one input read as a row of choices, a private
// folder for the files and settings a target writes, and the check that stops a target when a
// rule is broken (libFuzzer keeps the input; a replay fails).
//
// A target defines LLVMFuzzerInitialize and LLVMFuzzerTestOneInput. libFuzzer runs them in the
// fuzz tree (BLANKOR_FUZZ); replay_main.cpp runs the same two over the files of a corpus in every
// other tree, as a test.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// The bytes of an input, taken from the front. Past the end every read gives zeros or an empty
// text, so that any input is a whole row of choices.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit Input(const QByteArray& bytes)
        : data_(reinterpret_cast<const std::uint8_t*>(bytes.constData())), size_(std::size_t(bytes.size()))
    {
    }

    bool AtEnd() const { return at_ >= size_; }
    std::size_t Left() const { return size_ - at_; }
    std::uint8_t Byte() { return AtEnd() ? 0 : data_[at_++]; }
    int Pick(int n) { return n > 0 ? Byte() % n : 0; }
    bool Flag() { return Byte() & 1; }
    // Eight bytes, little-endian.
    std::uint64_t Bits64();
    double Double();
    std::int64_t Int64() { return std::int64_t(Bits64()); }
    std::int32_t Int32();
    // A byte giving the length (up to 255), then that many bytes.
    QByteArray Counted();
    // The bytes up to the separator (not included; the separator is taken) or to the end.
    QByteArray Until(char separator);
    QByteArray Rest();

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writes an input of the same shape (the seed generators use it).
class Output {
public:
    Output& Byte(std::uint8_t b);
    Output& Double(double v);
    Output& Int64(std::int64_t v);
    Output& Int32(std::int32_t v);
    Output& Counted(const QByteArray& bytes);  // cut to 255 bytes
    Output& Raw(const QByteArray& bytes);
    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Once per process: a private folder (in BLANKOR_FUZZ_TMP when set, else on /dev/shm when there
// is one, so that the fsyncs of a database cost little) as BLANKOR_HOME and XDG_CONFIG_HOME,
// scripted dialogs, the program's Russian locale, and with `widgets` an offscreen QApplication
// (progress dialogs, windows), never destroyed: nor should a window a target keeps be (see
// fuzz_support.cpp).
void Setup(bool widgets);
// The private folder (Setup first).
QString Folder();

// A broken rule: says which and aborts.
[[noreturn]] void Fail(const char* rule, const QString& detail);

}  // namespace fuzz

// Stops the target when the condition is false; detail is a QString saying what was seen.
#define FUZZ_CHECK(condition, detail)                    \
    do {                                                 \
        if (!(condition)) ::fuzz::Fail(#condition, (detail)); \
    } while (0)
