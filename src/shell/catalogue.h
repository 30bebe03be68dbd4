#pragma once
// The reference-book catalogue: seven parallel lists indexed by SpravKind (0 to 21) that give every
// kind its table, keys, filter list, naming field and captions; and the two small constant lists
// built in the same start-up run. Start-up builds them (BuildCatalogue...); nothing changes them
// afterwards. A list that start-up could not build stays empty for the run.
#include <QString>

#include <vector>

namespace app {

inline constexpr int kCatalogueSize = 22;   // SpravKind 0 to 21

inline std::vector<QString> TableName;      // "EXAM", "SPOTD", ... ("spshablon", "nameTable" as spelled)
inline std::vector<QString> KeyField;       // "ID", "IDO", ...
inline std::vector<QString> DetailKeyField; // "IDE" for kind 0, empty otherwise
inline std::vector<int> FilterListKind;     // ListKind of the window's filter box; 0 = none
inline std::vector<int> NameFieldIndex;     // record-card field that names the record; 0 = none
inline std::vector<QString> ItemCaption;    // singular caption ("Студент")
inline std::vector<QString> WindowCaption;  // plural caption, the key of an open list window ("Студенты")

// DocTemplateNames[1..11] are set, [12..15] empty; index 0 exists but is never used.
inline std::vector<QString> DocTemplateNames;
// RoleNames[0..2] by UserRole: "Администратор", "Оператор", "Пользователь".
inline std::vector<QString> RoleNames;

// Start-up steps, in the order start-up runs them.
void BuildCatalogueKeys();      // TableName, KeyField, DetailKeyField, FilterListKind, NameFieldIndex
void BuildDocTemplateNames();
void BuildCatalogueCaptions();  // ItemCaption, WindowCaption
void BuildRoleNames();
void BuildAllCatalogues();      // all four above (tests, and windows tested on their own)

// Safe readers: an empty text / 0 for a kind outside the built lists (22, 100+, or not built).
QString CatalogueTableName(int kind);
QString CatalogueKeyField(int kind);
QString CatalogueDetailKeyField(int kind);
int CatalogueFilterListKind(int kind);
int CatalogueNameFieldIndex(int kind);
QString CatalogueItemCaption(int kind);
QString CatalogueWindowCaption(int kind);
QString DocTemplateName(int position);   // 1..15; empty outside

// The kind whose WindowCaption equals the caption exactly (case-sensitive), the first from 0 up;
// -1 when none. An empty caption matches kind 13.
int KindOfWindowCaption(const QString& caption);
// The caption of the final-grades window of a document family: WindowCaption(0), a blank and the
// family's word ("документов" 0, "переподготовки" 2, "свидетельств" 3, "академических справок" any
// other family).
QString FinalGradesWindowCaption(int family);
// Whether the caption is that of a final-grades window, of any family.
bool IsFinalGradesWindowCaption(const QString& caption);

// The key field of a table: TableName searched from kind 0 upwards, both texts compared in upper
// case; the first match's KeyField, or an empty text. An empty name matches kind 13 (empty).
QString KeyFieldOfTable(const QString& tableName);

}  // namespace app
