#pragma once
// The template file the print-parameters dialog proposes for a document kind: the print shop's
// template column of that document (SPTPGR.TmpN for Word, oTmpN for Writer), its laser variant on
// a laser printer, else a built name. No message, no look at the templates folder.
#include <QString>

namespace print {

// The print shop's column number (1..21) of kind index 0..15 for the student's document type;
// 0 when the shop has no column for that kind ("Другой документ", the driving-school certificate).
// A title of document type 3 or 4 ignores honours; the type-4 supplement uses column 21.
int TemplateColumn(int kindIndex, bool honours, int studentDocType);

// The proposed template of kind index 0..15 (app::UseOpenOffice, app::CurStudentDocType unless
// given): the shop's value, else for columns 1-5 and 7-9 the name built from the kind-name table,
// for the other columns the default set's name of that column; laser variants on a laser printer.
// Empty when the kind has no column.
QString GetDefaultTemplate(int kindIndex, bool honours);
QString GetDefaultTemplate(int kindIndex, bool honours, int studentDocType, bool useOpenOffice);

// "A.dot" -> "A Лазерный.dot"; unchanged when empty, without an extension or already "Лазерный".
QString LaserTemplateName(const QString& name);

// True when the organisation prints on a laser printer (INF.TopPronter = 1).
bool LaserPrinter();

}  // namespace print
