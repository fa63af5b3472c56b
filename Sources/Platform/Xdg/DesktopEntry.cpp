// SPDX-License-Identifier: MIT
#include "Platform/Xdg/DesktopEntry.h"

#include "IslandSpec/FileBytes.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>
#include <filesystem>
#include <string>

namespace tessellon::platform {

namespace {

constexpr std::uintmax_t maxFileSize = 256 * 1024;

// Reads a value with the escapes \s \n \t \r \\ and, in lists, \; for a semicolon inside an
// item. One pass, so an escaped backslash before a separator stays a backslash and the separator
// still ends the item. `items` is null for a plain string, whose semicolons are text.
QString unescaped(const QString& value, QStringList* items)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (items && c == u';') {
            *items << out;
            out.clear();
            continue;
        }
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        case ';': out += u';'; break;
        default:
            out += u'\\';
            out += next;
        }
    }
    return out;
}

// Locale keys to try, best first: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList localeKeys(const QString& locale)
{
    QString rest = locale;
    QString modifier;
    if (const auto at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const auto dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString country;
    if (const auto underscore = rest.indexOf(u'_'); underscore >= 0) {
        country = rest.mid(underscore + 1);
        rest.truncate(underscore);
    }
    const QString& lang = rest;
    QStringList keys;
    if (lang.isEmpty() || lang == u"C" || lang == u"POSIX")
        return keys;
    if (!country.isEmpty() && !modifier.isEmpty())
        keys << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        keys << lang + u'_' + country;
    if (!modifier.isEmpty())
        keys << lang + u'@' + modifier;
    keys << lang;
    return keys;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::load(const QString& path)
{
    // Checked on the opened file, never before it is opened: an entry swapped for a pipe in
    // between would hold the reader until something writes to it.
    std::string bytes;
    try {
        bytes = spec::readFileBytes(std::filesystem::path(path.toStdString()), maxFileSize, spec::Links::follow);
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
    const QByteArray text(bytes.data(), qsizetype(bytes.size()));
    DesktopEntry entry = parse(text, path);
    if (entry.m_values.isEmpty())
        return std::nullopt;
    return entry;
}

DesktopEntry DesktopEntry::parse(const QByteArray& text, QString path)
{
    DesktopEntry entry;
    entry.m_path = std::move(path);
    bool inMainGroup = false;
    bool seenMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first [Desktop Entry] group counts.
            inMainGroup = !seenMainGroup && line == u"[Desktop Entry]";
            seenMainGroup = seenMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, line.mid(equals + 1).trimmed());
    }
    return entry;
}

QString DesktopEntry::string(const QString& key) const
{
    return unescaped(m_values.value(key), nullptr);
}

QString DesktopEntry::localized(const QString& key, const QString& locale) const
{
    for (const QString& suffix : localeKeys(locale)) {
        const QString localizedKey = key + u'[' + suffix + u']';
        if (m_values.contains(localizedKey))
            return string(localizedKey);
    }
    return string(key);
}

QStringList DesktopEntry::translations(const QString& key) const
{
    QStringList values;
    if (has(key))
        values << string(key);
    const QString prefix = key + u'[';
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (it.key().startsWith(prefix) && it.key().endsWith(u']'))
            values << string(it.key());
    }
    return values;
}

bool DesktopEntry::boolean(const QString& key) const
{
    return m_values.value(key) == u"true";
}

QStringList DesktopEntry::list(const QString& key) const
{
    QStringList items;
    const QString last = unescaped(m_values.value(key), &items);
    // The closing semicolon is optional.
    if (!last.isEmpty())
        items << last;
    return items;
}

bool DesktopEntry::isWebBrowser() const
{
    const QStringList types = list(QStringLiteral("MimeType"));
    return list(QStringLiteral("Categories")).contains(QStringLiteral("WebBrowser"))
        || types.contains(QStringLiteral("x-scheme-handler/http"), Qt::CaseInsensitive)
        || types.contains(QStringLiteral("x-scheme-handler/https"), Qt::CaseInsensitive);
}

std::optional<QStringList> DesktopEntry::splitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u'"') {
            inWord = true;
            for (++i;; ++i) {
                if (i >= exec.size())
                    return std::nullopt;
                const QChar q = exec[i];
                if (q == u'"')
                    break;
                if (q == u'\\' && i + 1 < exec.size()
                    && QStringView(u"\"`$\\").contains(exec[i + 1]))
                    word += exec[++i];
                else
                    word += q;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

std::optional<QStringList> DesktopEntry::command(const QList<QUrl>& targets, const QString& locale) const
{
    const auto words = splitExec(string(QStringLiteral("Exec")));
    if (!words || words->isEmpty())
        return std::nullopt;

    QStringList files;
    QStringList urls;
    for (const QUrl& target : targets) {
        if (target.isLocalFile()) {
            files << target.toLocalFile();
            urls << target.toLocalFile();
        } else if (target.isValid()) {
            urls << target.toString(QUrl::FullyEncoded);
        }
    }

    QStringList result;
    for (const QString& word : *words) {
        // Codes that stand for a list only count as a whole word.
        if (word == u"%F" || word == u"%U") {
            result << (word == u"%F" ? files : urls);
            continue;
        }
        if (word == u"%i") {
            if (const QString icon = string(QStringLiteral("Icon")); !icon.isEmpty())
                result << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool dropWord = false;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            switch (word[++i].unicode()) {
            case '%': expanded += u'%'; break;
            case 'f':
                if (files.isEmpty())
                    dropWord = word.size() == 2;
                else
                    expanded += files.first();
                break;
            case 'u':
                if (urls.isEmpty())
                    dropWord = word.size() == 2;
                else
                    expanded += urls.first();
                break;
            case 'c': expanded += localized(QStringLiteral("Name"), locale); break;
            case 'k': expanded += m_path; break;
            default:
                // Deprecated and unknown codes are dropped, a word of nothing but one with them.
                dropWord = word.size() == 2;
            }
        }
        if (!dropWord)
            result << expanded;
    }
    if (result.isEmpty() || result.first().isEmpty())
        return std::nullopt;
    return result;
}

namespace {

void collectEntries(const QString& root, const QString& folder, QList<QPair<QString, QString>>& out, int depth)
{
    if (depth > 8)
        return;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable,
             QDir::Name)) {
        if (info.isDir() && !info.isSymLink()) {
            collectEntries(root, info.filePath(), out, depth + 1);
        } else if (info.isFile() && info.fileName().endsWith(QLatin1String(".desktop"))) {
            QString id = info.filePath().mid(root.size() + 1);
            id.chop(int(qstrlen(".desktop")));
            id.replace(u'/', u'-');
            out.append({id, info.filePath()});
        }
    }
}

} // namespace

QList<QPair<QString, QString>> DesktopEntry::entriesBelow(const QString& applicationsFolder)
{
    QList<QPair<QString, QString>> entries;
    const QString root = QDir::cleanPath(applicationsFolder);
    collectEntries(root, root, entries, 0);
    return entries;
}

} // namespace tessellon::platform
