// SPDX-License-Identifier: MIT
#include "Tessellon/App/PrivateApps.h"

#include "Platform/Defaults.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrivateApps, "sh.tessellon.app.privacy")

namespace tessellon::app::PrivateApps {

const QStringList& defaults()
{
    static const QStringList ids{
        QStringLiteral("1password"),                             // 1Password
        QStringLiteral("com.bitwarden.desktop"),                 // Bitwarden (Flathub)
        QStringLiteral("bitwarden"),                             // Bitwarden (.deb)
        QStringLiteral("org.keepassxc.KeePassXC"),               // KeePassXC
        QStringLiteral("org.gnome.World.Secrets"),               // Secrets
        QStringLiteral("org.gnome.seahorse.Application"),        // Passwords and Keys
        QStringLiteral("com.github.eneshecan.WhatsAppForLinux"), // WhatsApp for Linux
        QStringLiteral("io.github.mimbrero.WhatsAppDesktop"),    // WhatsApp Desktop
        QStringLiteral("sm.puri.Chatty"),                        // Chats (SMS)
        QStringLiteral("signal-desktop"),                        // Signal (.deb)
        QStringLiteral("org.signal.Signal"),                     // Signal (Flathub)
        QStringLiteral("org.telegram.desktop"),                  // Telegram
    };
    return ids;
}

QStringList read(const platform::Defaults& settings)
{
    if (!settings.contains(key))
        return defaults();
    if (auto list = settings.stringList(key))
        return *list;
    qCWarning(lcPrivateApps) << "\"privateApps\" is not a list of application ids; the default private applications apply";
    return defaults();
}

} // namespace tessellon::app::PrivateApps
