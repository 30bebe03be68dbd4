// Saved queries: views whose text starts with a comment holding the Jet text.
#include "platform/dao/dao_internal.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace dao {

using namespace detail;

// Jet's limit of 255 fields in a query result, less the row heading.
constexpr int kMaxCrosstabHeadings = 254;
const QString kJetMark = QStringLiteral("/*jet:");

namespace detail {

// The text CreateQueryDef stores for a saved query: its Jet text kept in a comment before the
// SQLite text it was translated to.
QString SavedQueryText(const QString& name, const QString& jetSql, const std::string& translated)
{
    QString sql = QString::fromStdString(translated).trimmed();
    while (sql.endsWith(';')) sql.chop(1);
    return QStringLiteral("CREATE VIEW %1 AS %2%3*/ %4")
        .arg(QuoteIdent(name), kJetMark, QString::fromLatin1(jetSql.toUtf8().toBase64()), sql);
}

// The Jet text of a view as CreateQueryDef writes it ("CREATE VIEW name AS /*jet:base64*/ ..."),
// or nullopt for a view of another form.
std::optional<QString> SavedQueryJetText(const QString& name, const QString& sql)
{
    const QString head = QStringLiteral("CREATE VIEW ") + QuoteIdent(name) + QStringLiteral(" AS ") + kJetMark;
    if (!sql.startsWith(head)) return std::nullopt;
    const qsizetype end = sql.indexOf(QLatin1String("*/"), head.size());
    if (end < 0) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sql.mid(head.size(), end - head.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString jet = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    return jet;
}

}  // namespace detail

void Database::CreateQueryDef(const QString& name, const QString& jetSql, const QStringList* known)
{
    d->ensureOpen();
    d->flushColumns();
    if (name.trimmed().isEmpty()) throw DaoError::Make(err::InvalidArgument);
    if (d->tableInfo(name)) throw DaoError::Make(err::ObjectExists, name);
    const jet::Translation tr = jet::Translate(jetSql, d->lookup);
    if (tr.kind != jet::StatementKind::Select && tr.kind != jet::StatementKind::Crosstab)
        throw DaoError::Make(err::SyntaxError, jetSql);
    std::string translated = tr.sql;
    if (tr.kind == jet::StatementKind::Crosstab) {
        // A saved crosstab is a view over the headings the data has now.
        std::vector<std::string> headings;
        if (known) {
            for (const QString& h : *known) headings.push_back(h.toStdString());
        } else {
            sqlite3_stmt* pv = d->prepare(tr.pivotValuesSql, jetSql);
            int rc;
            while ((rc = sqlite3_step(pv)) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(pv, 0));
                headings.emplace_back(t ? t : "");
            }
            sqlite3_finalize(pv);
            if (rc != SQLITE_DONE) d->fail(rc, jetSql);
        }
        if (headings.size() > size_t(kMaxCrosstabHeadings)) throw DaoError::Make(err::TooManyCrosstabHeadings);
        translated = tr.buildCrosstab(headings);
    }
    const QString stmt = SavedQueryText(name, jetSql, translated);
    d->invalidateSchema();
    d->execInternal(stmt.toStdString());
    d->noteWrite();
}

void Database::DeleteQueryDef(const QString& name)
{
    d->ensureOpen();
    d->flushColumns();
    auto info = d->tableInfo(name);
    if (!info || !info->isView) throw DaoError::Make(err::ItemNotFound);
    const std::string sql = ("DROP VIEW " + QuoteIdent(info->name)).toStdString();
    d->invalidateSchema();
    d->execInternal(sql);
    d->noteWrite();
}

std::vector<QueryDef> Database::QueryDefs()
{
    d->ensureOpen();
    d->flushColumns();
    std::vector<QueryDef> out;
    sqlite3_stmt* st = d->internalStmt("SELECT name, sql FROM sqlite_master WHERE type = 'view' ORDER BY rowid");
    StmtReset reset{st};
    while (sqlite3_step(st) == SQLITE_ROW) {
        QueryDef q;
        q.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const qsizetype at = sql.indexOf(kJetMark);
        if (at >= 0) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), at);
            q.sql = QString::fromUtf8(QByteArray::fromBase64(sql.mid(at + kJetMark.size(), end - at - kJetMark.size()).toLatin1()));
        } else {
            static const QRegularExpression as(QStringLiteral("\\bAS\\b"), QRegularExpression::CaseInsensitiveOption);
            const auto m = as.match(sql);
            q.sql = m.hasMatch() ? sql.mid(m.capturedEnd()).trimmed() : sql;
        }
        out.push_back(q);
    }
    return out;
}

}  // namespace dao
