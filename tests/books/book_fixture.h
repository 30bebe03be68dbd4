/*
 * Gives registration-book tests a new database and helpers that insert single rows and return
 * their ids. The ids link the rows: a group's id goes into its students, and the ids of a student,
 * a subject and a mark go into a grade. The bounds of the books are globals that outlive a test,
 * so they are emptied before and after it.
 */
#pragma once
// A database of the program's schema with small books built by the test: groups, students with
// their registration numbers, disciplines, marks and grade rows.
#include "books/book_queries.h"
#include "refbook/refbook_fixture.h"
#include "shell/app_state.h"

#include <QDate>

namespace books::test {

inline void ClearAllBounds()
{
    for (QString* s : {&app::DocBookRegFrom, &app::DocBookRegTo, &app::DocBookDateFrom, &app::DocBookDateTo,
                       &app::MedBookRegFrom, &app::MedBookRegTo, &app::MedBookDateFrom, &app::MedBookDateTo,
                       &app::RetrainBookRegFrom, &app::RetrainBookRegTo, &app::CertBookRegFrom, &app::CertBookRegTo,
                       &app::AutoCertRegFrom, &app::AutoCertRegTo})
        s->clear();
}

class BookFixture : public refbook::test::DatabaseFixture {
protected:
    void SetUp() override
    {
        OpenNew(1);
        ClearAllBounds();
        app::PfmPreselectGroupId = 0;
    }
    void TearDown() override
    {
        ClearAllBounds();
        refbook::test::DatabaseFixture::TearDown();
    }
    int Group(const QString& name, const QDate& issued = {})
    {
        // The default date is invalid and is stored as Null.
        Exec(QStringLiteral("INSERT INTO SPGRUP (NAIM, Dat) VALUES (?, ?)"),
             {name, issued.isValid() ? dao::FieldValue(issued) : dao::FieldValue::Null()});
        return LastId(QStringLiteral("SPGRUP"), QStringLiteral("IDG"));
    }
    // A student holding a diploma number (regnomf its digits), or none when regnom is Null.
    int Student(int group, const QString& fam, const QString& im, const QString& otch,
                const dao::FieldValue& regnom = QStringLiteral("1"))
    {
        // REGNOMF is derived from REGNOM here only. Set() changes one column, so a test that
        // changes REGNOM through it must set REGNOMF as well.
        const dao::FieldValue digits = regnom.isNull() ? dao::FieldValue::Null() : dao::FieldValue(DigitsOnly(regnom.toString()));
        Exec(QStringLiteral("INSERT INTO SPSTUD (IDG, FAM, IM, OTCH, REGNOM, REGNOMF) VALUES (?, ?, ?, ?, ?, ?)"),
             {group, fam, im, otch, regnom, digits});
        return LastId(QStringLiteral("SPSTUD"), QStringLiteral("ID"));
    }
    void Set(int student, const char* field, const dao::FieldValue& value)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement's text;
        // the value and the id are bound.
        Exec(QStringLiteral("UPDATE SPSTUD SET %1 = ? WHERE ID = ?").arg(QString::fromLatin1(field)), {value, student});
    }
    int Subject(const QString& name, bool header = false)
    {
        Exec(QStringLiteral("INSERT INTO SPPRED (NAIM, isNotPred) VALUES (?, ?)"), {name, header});
        return LastId(QStringLiteral("SPPRED"), QStringLiteral("IDD"));
    }
    int Mark(const dao::FieldValue& ocen)
    {
        Exec(QStringLiteral("INSERT INTO SPBALL (OCEN, NAIM) VALUES (?, ?)"), {ocen, QStringLiteral("m")});
        return LastId(QStringLiteral("SPBALL"), QStringLiteral("IDB"));
    }
    void Grade(int student, int subject, const QString& hours, int mark, int family = 0, int autoFlag = 0)
    {
        // The mark goes in as the id that Mark() returned, not as the grade itself.
        Exec(QStringLiteral("INSERT INTO EXAM (ID, IDD, CH, IDB, VidDokum, auto) VALUES (?, ?, ?, ?, ?, ?)"),
             {student, subject, hours, mark, family, autoFlag});
    }
};

}  // namespace books::test
