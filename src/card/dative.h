#pragma once
// The Russian dative form of a personal name, proposed from its nominative form by a small table
// of endings per name part. A rule of thumb: the user corrects the proposal in the card.
#include <QString>

namespace card {

enum NamePart : int { kSurname = 0, kFirstName = 1, kPatronymic = 2 };

// The dative proposal of one name part: a word of at most one character (blanks included) or of
// blanks only gives ""; otherwise the trimmed word with its ending replaced by the first matching
// pair of the part's table (only a word longer than the ending matches), or with "у" appended.
// The replacement is upper-cased when the word's last character is (or has no case). An unknown
// part gives the trimmed word unchanged.
QString DeclineEnding(QString word, int mode);

}  // namespace card
