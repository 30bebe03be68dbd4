#pragma once
// The numbers that the student card proposes: the diploma's registration number and blank, the
// registration numbers of the medical certificate, the certificate and the retraining document,
// and the medical certificate's blank; the group's qualification; the sex guessed from the names.
// All of them only read the database; none writes or shows anything.
#include <QString>

#include <optional>

namespace card {

// What NextRegNumber numbers.
enum RegNumberKind : int {
    kRegMed = 0,    // REGNOMMED: greatest leading number + 1
    kNomMed = 1,    // NOMMED: greatest blank in text order, blanks removed, raised by one
    kRegSvid = 2,   // REGNOMsvid: greatest leading number + 1
    kRegDoc = 3,    // REGNOMdoc: greatest leading number + 1
};

// The column that a kind numbers ("" for an unknown kind).
QString RegNumberColumn(int kind);

// The text with its trailing run of ASCII digits raised by one, widening when the run overflows
// ("0041" -> "0042", "999" -> "1000"); exact for runs of any length. A text whose last character
// is no digit (a letter, a blank) or an empty text comes back unchanged.
QString IncrementNumberSuffix(const QString& text);

// The group's qualification (SPGRUP.KVAL); empty for a key of 0 or below, a missing group or a
// failure.
QString GetGroupQualification(int groupId);

// The next number of a kind over the students other than excludedId (0: a new or copied row
// excludes nobody), as text; a value another student already holds is skipped. nullopt when a
// query fails or the kind is unknown.
std::optional<QString> TryNextRegNumber(int kind, int excludedId);
// The same with a failure read as no stored number ("1").
QString NextRegNumber(int kind, int excludedId);

// The next diploma registration number (kind 1, REGNOM: greatest trailing number) or blank code,
// series and number (any other kind, DIPL: greatest in text order): over the group's students
// when groupId is above 0, then over all students (at once without a group), then from "0" or
// "00 СПА 0000000". A value held by a student other than excludedId is skipped. With the blank
// register in use (INF.reestr) the blank proposal is empty: the print takes the register's blank.
// nullopt when a query fails.
std::optional<QString> TryNextDiplomaNumber(int groupId, int kind, int excludedId = 0);
QString NextDiplomaNumber(int groupId, int kind, int excludedId = 0);

// Guess of the sex from the names, each trimmed in place: the last letter of the patronymic (or
// of the surname when there is none, or of the first name) is "А" -> 1, else 0; 0 for no name.
int ОпределитьПол(QString& sFam, QString& sIm, QString& sOtch);

// The item data of the sex list ("Пол", SPSTUD.pol) for a result of ОпределитьПол:
// 1 -> 0 "Женский", 0 -> -1 "Мужской".
inline constexpr long long SexListData(int guess) { return guess == 1 ? 0 : -1; }

}  // namespace card
