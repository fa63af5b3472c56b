// SPDX-License-Identifier: MIT
#include "TessellonCore/PrivateApps.h"

namespace tessellon::core::PrivateApps {

namespace {

// The texts of a list of texts; none when the value is anything else.
std::optional<std::vector<std::string>> texts(const std::optional<JSONValue>& setting)
{
    if (!setting || !setting->array())
        return std::nullopt;
    std::vector<std::string> list;
    for (const JSONValue& element : *setting->array()) {
        const std::string* text = element.string();
        if (!text)
            return std::nullopt;
        list.push_back(*text);
    }
    return list;
}

} // namespace

const std::vector<std::string>& defaults()
{
    // Password managers and messengers as Debian and Flathub ship them.
    static const std::vector<std::string> apps{
        "1password",                             // 1Password
        "com.bitwarden.desktop",                 // Bitwarden (Flathub)
        "bitwarden",                             // Bitwarden (.deb)
        "org.keepassxc.KeePassXC",               // KeePassXC
        "org.gnome.World.Secrets",               // Secrets
        "org.gnome.seahorse.Application",        // Passwords and Keys
        "com.github.eneshecan.WhatsAppForLinux", // WhatsApp for Linux
        "io.github.mimbrero.WhatsAppDesktop",    // WhatsApp Desktop
        "whatsapp-desktop",                      // WhatsApp Desktop (.deb)
        "sm.puri.Chatty",                        // Chats (SMS)
        "signal-desktop",                        // Signal (.deb)
        "org.signal.Signal",                     // Signal (Flathub)
        "org.telegram.desktop",                  // Telegram
    };
    return apps;
}

std::vector<std::string> read(const std::optional<JSONValue>& setting)
{
    if (auto list = texts(setting))
        return std::move(*list);
    return defaults();
}

bool usesDefaults(const std::optional<JSONValue>& setting)
{
    return !texts(setting);
}

} // namespace tessellon::core::PrivateApps
