// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tessellon::platform {

// The [Desktop Entry] group of a desktop entry file, read by the freedesktop rules. Only that
// group is kept; other groups and comments are skipped. Values keep their escapes until read.
class DesktopEntry {
public:
    // Reads a file of at most 256 KiB; nothing when it cannot be read or has no such group.
    static std::optional<DesktopEntry> load(const QString& path);
    static DesktopEntry parse(const QByteArray& text, QString path = {});

    const QString& path() const { return m_path; }
    bool has(const QString& key) const { return m_values.contains(key); }
    // A string value with \s \n \t \r \\ unescaped; empty when absent.
    QString string(const QString& key) const;
    // The best value for `locale` (as in LANG: lang_COUNTRY.ENCODING@MODIFIER), else the plain one.
    QString localized(const QString& key, const QString& locale) const;
    // The plain value and every translation of it (key[xx]), unescaped, the plain one first.
    QStringList translations(const QString& key) const;
    // A boolean value: exactly "true" is true.
    bool boolean(const QString& key) const;
    // A ';'-separated list, with "\;" kept as a semicolon.
    QStringList list(const QString& key) const;

    // Whether the entry says its application is a web browser: in the WebBrowser category, or
    // opening http or https addresses.
    bool isWebBrowser() const;

    // The command line for Exec with `targets` for the field codes, split into words as the
    // rules quote them; nothing when Exec is missing or badly quoted. No shell ever sees it.
    std::optional<QStringList> command(const QList<QUrl>& targets, const QString& locale = {}) const;

    // Splits an unescaped Exec value into words; nothing when a quote is left open.
    static std::optional<QStringList> splitExec(const QString& exec);

    // Every desktop entry file below an applications folder as {id, path}, in path order; the id
    // of "sub/a.desktop" is "sub-a". Linked folders are not followed.
    static QList<QPair<QString, QString>> entriesBelow(const QString& applicationsFolder);

private:
    QString m_path;
    QHash<QString, QString> m_values;
};

} // namespace tessellon::platform
