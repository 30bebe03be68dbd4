#include "platform/settings/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

QString SettingsFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/blankor/blankor.ini");
}

namespace {

// The spelling under which a section or key is stored, found without regard to case.
QString StoredName(const QStringList& names, const QString& wanted)
{
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0)
            return n;
    return wanted;
}

}  // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings s(SettingsFilePath(), QSettings::IniFormat);
    const QString group = StoredName(s.childGroups(), section);
    s.beginGroup(group);
    const QString name = StoredName(s.childKeys(), key);
    if (!s.contains(name))
        return defaultValue;
    return s.value(name).toString();
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    const QString path = SettingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    const QString group = StoredName(s.childGroups(), section);
    s.beginGroup(group);
    const QString name = StoredName(s.childKeys(), key);
    s.setValue(name, value);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

}  // namespace platform
