// SPDX-License-Identifier: MIT
#include "Platform/Fake/FakeFolderWatcher.h"

namespace tessellon::platform {

namespace {

bool isBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

void FakeFolderWatcher::change(const QStringList& paths)
{
    if (!m_supported)
        return;
    QStringList below;
    for (const QString& path : paths) {
        if (below.contains(path))
            continue;
        for (const QString& folder : std::as_const(m_folders)) {
            if (isBelow(path, folder)) {
                below.append(path);
                break;
            }
        }
    }
    if (!below.isEmpty())
        emit changed(below);
}

void FakeFolderWatcher::overflow()
{
    if (m_supported && !m_folders.isEmpty())
        emit changed(m_folders);
}

} // namespace tessellon::platform

#include "moc_FakeFolderWatcher.cpp"
