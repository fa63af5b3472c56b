// SPDX-License-Identifier: MIT
#include "Platform/OpenUrlPolicy.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace tessellon::platform {

namespace {

bool isProgram(const QFileInfo& info)
{
    return info.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
}

} // namespace

QString openUrlRefusal(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("not a valid address");
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return url.host().isEmpty() ? QStringLiteral("not a valid address") : QString();
    if (scheme == u"mailto" || scheme == u"tessellon")
        return {};
    if (scheme != u"file")
        return QStringLiteral("only web, mail, file and tessellon addresses are opened");
    if (!url.host().isEmpty() && url.host() != u"localhost")
        return QStringLiteral("files on other machines are not opened");
    const QFileInfo info(url.toLocalFile());
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return QStringLiteral("no such file");
    const QFileInfo resolved(target);
    if (resolved.isDir())
        return {};
    if (!resolved.isFile())
        return QStringLiteral("not a regular file");
    static const QStringList runnable{QStringLiteral("application/x-desktop"), QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"), QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-ms-dos-executable"), QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-java-archive"), QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-pie-executable")};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(resolved);
    bool runs = isProgram(resolved) || resolved.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    for (const QString& name : runnable)
        runs = runs || type.inherits(name);
    if (runs)
        return QStringLiteral("programs and desktop entries are not opened");
    return {};
}

} // namespace tessellon::platform
