#pragma once
// Tools of the final-grades and curriculum windows: a grade put at a stroke into a student's
// rows or into the selected rows, and the total-hours row computed from the rows above it.
#include <QString>

namespace refbook {
class ReferenceWindow;
}

namespace import {

// The grade family of a final-grades window: 0 for documents, else the family - 1.
int WindowGradeFamily(const refbook::ReferenceWindow& w);

// Grade codes: 3, 4, 5 points, 6 the pass ("+"), 8 the "х" grade.
QString GradeMarkCode(int code);   // what SPBALL.OCEN holds for it
QString GradeText(int code);       // how the messages name it

// The grade buttons (and the keys 3, 4, 5 and keypad "+") of the final-grades window: with the
// students list focused, into every row of the selected student in every grade family (section
// headings keep theirs), after a question when any of his rows holds a grade; with the grades list
// focused, into the selected rows.
void SetGradesForStudent(refbook::ReferenceWindow& w, int code);

// The hours a text states: its leading number (comma or point, blanks inside skipped), times 36
// when it speaks of weeks ("недел" in Russian, "апта" in Kazakh).
double HoursValue(const QString& text, bool kazakh);
// A total as the Russian number format writes it: "83,5", "120".
QString HoursTotalText(double total);

// "Рассчитать итого часов": the total-hours row of the selected student's final grades (kind 0)
// or of the chosen group's curriculum (kind 5), with the auditorium-hours row after it.
void CalcTotalHours(refbook::ReferenceWindow& w);

}  // namespace import
