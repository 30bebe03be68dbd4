#pragma once
// Built-in value lists: coded field values whose stored value is the entry's position in the
// list, counted from 1 (0 = no choice). Each list is one text with entries joined by "/*/".
// Positions are stored data: an entry never moves once shipped; new entries go at the end.
#include <QString>
#include <QStringList>

namespace refbook {

inline const QString kListSeparator = QStringLiteral("/*/");

QString GetDpoDocKinds();          // list 231
QString GetOriginalOrDuplicate();  // list 232
QString GetLossProofKinds();       // list 233
QString GetExchangeReasons();      // list 234
QString GetDpoProgramKinds();      // list 235
QString GetActivityAreas();        // list 236
QString GetSpecialityGroups();     // list 237
QString GetWorkerProgramKinds();   // list 240
// List 241: the content of "spec.txt" in the program folder when that file exists (read whole,
// as Windows-1251 text, or as UTF-8 when it is valid UTF-8; an unreadable file gives ""),
// otherwise the built-in list of worker professions.
QString GetWorkerProfessions();
QString GetDrivingCategories();    // list 242
QString GetCountryCodes();         // list 246

// The built-in entries of lists 237 and 241, shipped as data files (one entry a line).
const QStringList& BuiltInSpecialityGroups();
const QStringList& BuiltInWorkerProfessions();

// The value list of a list kind, or nullptr-like empty optional when the kind has none.
bool IsValueListKind(int listKind);
QString ValueList(int listKind);

// The entry shown for a stored position (1-based) of a "/*/" list; "" for 0 or a position
// beyond the list.
QString ValueListEntry(const QString& list, int position);

}  // namespace refbook
