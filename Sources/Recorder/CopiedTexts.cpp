// SPDX-License-Identifier: MIT
#include "Recorder/CopiedTexts.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

namespace tessellon::recorder {

CopiedTexts::CopiedTexts()
{
    std::array<quint32, 8> key{};
    QRandomGenerator::system()->fillRange(key.data(), key.size());
    m_key = QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(sizeof key));
}

QByteArray CopiedTexts::digest(std::string_view text) const
{
    return QMessageAuthenticationCode::hash(QByteArray::fromRawData(text.data(), qsizetype(text.size())), m_key, QCryptographicHash::Sha256);
}

void CopiedTexts::withhold(std::string_view text)
{
    const auto key = digest(text);
    if (m_withheld.size() < withheldRemembered)
        m_withheld.insert(key);
    else
        m_withholdsAll = m_withholdsAll || !m_withheld.count(key);
    if (m_kept.erase(key))
        std::erase(m_keptOrder, key);
}

void CopiedTexts::keep(std::string_view text, const std::string& app)
{
    const auto key = digest(text);
    if (isWithheld(text))
        return;
    if (m_kept.count(key))
        std::erase(m_keptOrder, key);
    m_kept[key] = app;
    m_keptOrder.push_back(key);
    if (m_keptOrder.size() > keptRemembered) {
        m_kept.erase(m_keptOrder.front());
        m_keptOrder.pop_front();
    }
}

bool CopiedTexts::isWithheld(std::string_view text) const
{
    return m_withholdsAll || m_withheld.count(digest(text)) > 0;
}

std::optional<std::string> CopiedTexts::keptUnder(std::string_view text) const
{
    if (m_withholdsAll)
        return std::nullopt;
    const auto found = m_kept.find(digest(text));
    if (found == m_kept.end())
        return std::nullopt;
    return found->second;
}

} // namespace tessellon::recorder
