#include "card/dative.h"

#include "platform/dao/jet_text.h"

#include <span>

namespace card {

namespace {

struct EndingPair {
    const char* ending;
    const char* replacement;
};

constexpr EndingPair kSurnames[] = {{"й", "ю"}, {"а", "ой"}, {"ь", "ю"}, {"о", "о"}};
constexpr EndingPair kFirstNames[] = {{"ел", "лу"}, {"ья", "ье"}, {"ия", "ии"},
                                      {"а", "е"},   {"й", "ю"},   {"ь", "ю"}};
constexpr EndingPair kPatronymics[] = {{"а", "е"}, {"й", "ю"}, {"ь", "ю"}};

QString ApplyEndingTable(const QString& word, std::span<const EndingPair> table)
{
    if (word.size() <= 1)
        return {};
    qsizetype b = 0;
    qsizetype e = word.size();
    while (b < e && word[b] == QLatin1Char(' '))
        ++b;
    while (e > b && word[e - 1] == QLatin1Char(' '))
        --e;
    const QString w = word.mid(b, e - b);
    if (w.isEmpty())
        return {};
    const QString last = w.right(1);
    const bool capitals = last == dao::VbUCase(last);
    for (const EndingPair& p : table) {
        const QString ending = QString::fromUtf8(p.ending);
        if (w.size() > ending.size() && w.right(ending.size()).compare(ending, Qt::CaseInsensitive) == 0) {
            const QString replacement = QString::fromUtf8(p.replacement);
            return w.left(w.size() - ending.size()) + (capitals ? dao::VbUCase(replacement) : replacement);
        }
    }
    return w + (capitals ? QStringLiteral("У") : QStringLiteral("у"));
}

}  // namespace

QString DeclineEnding(QString word, int mode)
{
    switch (mode) {
    case kSurname: return ApplyEndingTable(word, kSurnames);
    case kFirstName: return ApplyEndingTable(word, kFirstNames);
    case kPatronymic: return ApplyEndingTable(word, kPatronymics);
    default: return word.trimmed();
    }
}

}  // namespace card
