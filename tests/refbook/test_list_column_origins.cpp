// What the lists learn of their statements' columns (which table and column a result reads,
// whether a name is a result's own alias, the table the keys name) comes from SQLite: on every
// list statement of the program it gives the answers the earlier reading of the SQL text gave.
#include "refbook/list_statements.h"

#include "refbook_fixture.h"

#include <QRegularExpression>

using namespace refbook;

namespace {

class ListColumnOrigins : public test::DatabaseFixture {};

// The earlier answers, read from the text: the key table was the first of the FROM when the key
// is its counter; a name was an alias when "AS <name>" stood in the select list.
QString KeyTableFromText(const SourceParts& parts, const QString& keyField)
{
    static const QRegularExpression first(QStringLiteral("^FROM[\\s(]*\\[?(\\w+)\\]?"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = first.match(parts.from);
    if (!m.hasMatch())
        return QString();
    const auto def = AppDatabase->GetTableDef(m.captured(1));
    if (!def)
        return QString();
    const dao::FieldDef* f = def->field(keyField);
    return f && (f->attributes & dao::dbAutoIncrField) ? def->name : QString();
}

bool AliasInText(const QString& select, const QString& name)
{
    const QRegularExpression alias(QStringLiteral("\\bAS\\s+\\[?") + QRegularExpression::escape(name) +
                                       QStringLiteral("\\]?(\\W|$)"),
                                   QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return alias.match(select).hasMatch();
}

bool AliasBySqlite(const SourceParts& parts, const QString& name)
{
    const std::optional<dao::ResultColumn> c = SourceColumn(parts, name);
    return c && !c->IsTableColumn();
}

struct Checked {
    int statements = 0;
    int withKeyTable = 0;
    int names = 0;
    int aliases = 0;
};

// Compares the two answers for one statement, its key and the fields its list reads.
void Compare(const QString& sql, const QString& keyField, const QStringList& fields, Checked& checked)
{
    SCOPED_TRACE(sql.toStdString());
    const SourceParts parts = SplitListSource(sql);
    ASSERT_FALSE(parts.select.isEmpty());
    ++checked.statements;
    // Every name of a result the source has is described.
    for (const QString& f : fields)
        EXPECT_TRUE(SourceColumn(parts, f)) << f.toStdString();
    const QString table = KeyTable(parts, keyField);
    EXPECT_EQ(table, KeyTableFromText(parts, keyField)) << keyField.toStdString();
    if (!table.isEmpty())
        ++checked.withKeyTable;
    QStringList names = fields;
    names << keyField;
    for (const QString& term : parts.orderTerms)
        if (!term.contains(QLatin1Char('.')))
            names << Unbracketed(term);
    for (const QString& name : names) {
        const bool alias = AliasInText(parts.select, name);
        EXPECT_EQ(AliasBySqlite(parts, name), alias) << name.toStdString();
        ++checked.names;
        checked.aliases += alias;
    }
}

TEST_F(ListColumnOrigins, SqliteAnswersAsTheTextDidForEveryListStatement)
{
    OpenNew(0);
    ListFilters filters;
    filters.group = 1;
    filters.docType = 0;
    filters.periodFrom = QDate(2000, 1, 1);
    filters.periodTo = QDate(2030, 1, 1);
    Checked checked;
    for (int kind = 0; kind <= 21; ++kind) {
        for (int family : {0, 1, 2, 3, 4}) {
            const TableDescriptor d = FillTableDescriptor(kind, family, false);
            if (!d.hasColumns())
                continue;
            const QString keyField = app::CatalogueKeyField(kind);
            QStringList fields;
            for (size_t i = 1; i < d.columns.size(); ++i)
                if (!d.columns[i].field.isEmpty())
                    fields << d.columns[i].field;
            // The statement as a window opens it, and as its loader rebuilds it.
            for (const QString& source : {d.listSource, RebuildListSource(kind, family, {d.listSource, {}}, filters).sql}) {
                const ListStatement s = WorkingStatement({source, {}}, true, filters.group);
                if (s.sql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                    Compare(s.sql, keyField, fields, checked);
            }
            // The lower list of a row.
            QString detailKey;
            if (const std::optional<ListStatement> detail = DetailStatement(kind, family, 1, &detailKey))
                Compare(detail->sql, detailKey, {}, checked);
        }
    }
    // Not a vacuous pass: lists with a key table, and names of both kinds.
    EXPECT_GT(checked.statements, 50);
    EXPECT_GT(checked.withKeyTable, 40);
    EXPECT_GT(checked.aliases, 50);
    EXPECT_GT(checked.names - checked.aliases, 500);
}

}  // namespace
