// Placeholder until the full translator lands: passes the text through unchanged.
#include "platform/dao/jet_sql.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace dao::jet {

Translation Translate(const QString& jetSql, const SchemaLookup&)
{
    Translation t;
    t.sql = jetSql.toStdString();
    const QString head = jetSql.trimmed().section(' ', 0, 0).toUpper();
    if (head == "SELECT") t.kind = StatementKind::Select;
    else if (head == "INSERT") t.kind = StatementKind::Insert;
    else if (head == "UPDATE") t.kind = StatementKind::Update;
    else if (head == "DELETE") t.kind = StatementKind::Delete;
    else if (head == "CREATE") t.kind = StatementKind::CreateTable;
    t.parameterCount = int(jetSql.count('?'));
    static const QRegularExpression single(
        QStringLiteral("^\\s*SELECT\\s+.*\\s+FROM\\s+\\[?(\\w+)\\]?\\s*(WHERE.*|ORDER.*)?;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (t.kind == StatementKind::Select) {
        auto m = single.match(jetSql);
        if (m.hasMatch() && !jetSql.contains(QLatin1String(" JOIN "), Qt::CaseInsensitive))
            t.singleTable = m.captured(1);
    }
    return t;
}

QString SqliteIndexName(const QString& table, const QString& jetIndexName)
{
    return table + QStringLiteral("~") + jetIndexName;
}

QString JetIndexName(const QString& table, const QString& sqliteIndexName)
{
    const QString prefix = table + QStringLiteral("~");
    if (sqliteIndexName.startsWith(prefix, Qt::CaseInsensitive))
        return sqliteIndexName.mid(prefix.size());
    return sqliteIndexName;
}

static int CompareUtf8(void*, int na, const void* a, int nb, const void* b)
{
    return QString::fromUtf8(static_cast<const char*>(a), na)
        .compare(QString::fromUtf8(static_cast<const char*>(b), nb), Qt::CaseInsensitive);
}

void RegisterFunctions(sqlite3* db)
{
    sqlite3_create_collation(db, "RUNOCASE", SQLITE_UTF8, nullptr, CompareUtf8);
}

}  // namespace dao::jet
