// SPDX-License-Identifier: MIT
#include "Tessellon/App/Icons/IconDraft.h"

#include "Tessellon/App/Icons/AuroraIcon.h"
#include "Tessellon/App/Icons/IconName.h"
#include "Tessellon/App/Icons/SymbolCatalog.h"

namespace tessellon::app {

namespace {

QStringList toList(const std::vector<std::string>& names)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const auto& name : names)
        list.push_back(QString::fromStdString(name));
    return list;
}

} // namespace

IconDraft::IconDraft(const SymbolCatalog& catalogue, QObject* parent)
    : QObject(parent)
    , m_catalogue(catalogue)
    , m_symbol(QStringLiteral("star.fill"))
    , m_colorName(QString::fromStdString(AuroraIcon::colors().front().name))
    , m_results(toList(AuroraIcon::suggested()))
{
}

void IconDraft::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    emit symbolChanged();
}

void IconDraft::setColorName(const QString& name)
{
    if (name == m_colorName)
        return;
    m_colorName = name;
    emit colorNameChanged();
}

void IconDraft::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    m_results = toList(m_catalogue.search(query.toStdString()));
    emit resultsChanged();
}

const IconGradient& IconDraft::color(Appearance appearance) const
{
    if (const IconGradient* found = findIconGradient(m_colorName.toStdString(), appearance))
        return *found;
    return AuroraIcon::colors(appearance).front();
}

std::string IconDraft::fileName() const
{
    return symbolIconFileName(m_colorName.toStdString(), m_symbol.toStdString());
}

void IconDraft::start(const std::optional<std::string>& icon)
{
    setQuery(QString());
    if (!icon)
        return;
    const auto parsed = parseSymbolIconName(*icon);
    if (!parsed || !findIconGradient(parsed->colorName) || !m_catalogue.contains(parsed->symbol))
        return;
    setColorName(QString::fromStdString(parsed->colorName));
    setSymbol(QString::fromStdString(parsed->symbol));
}

} // namespace tessellon::app

#include "moc_IconDraft.cpp"
