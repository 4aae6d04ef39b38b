#pragma once
// The desktop portal's bus names, and the path on which it answers a request: both the
// remote-desktop session and the global shortcut speak to the same service this way.
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace padex::platform::portal {

inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
inline const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
inline constexpr int kCallTimeoutMs = 5000;

// Our unique bus name as the portal writes it into request paths (":1.42" -> "1_42").
inline QString SenderName(const QDBusConnection& bus) {
    return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The path of the request made with handle_token token: listened on before the call, so the
// Response cannot come first.
inline QString RequestPath(const QString& sender, const QString& token) {
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// The session a CreateSession response names: an object path, or a string from an older portal.
inline QString SessionHandle(const QVariantMap& results) {
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    return handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                : handle.toString();
}

// KDE's portal goes its own way in places: the pointer's coordinates, how shortcuts bind.
inline bool IsKdeDesktop() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
}

inline bool IsGnomeDesktop() {
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

}  // namespace padex::platform::portal
