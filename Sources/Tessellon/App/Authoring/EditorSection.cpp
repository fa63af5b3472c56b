// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/EditorSection.h"

#include "Tessellon/Stats/PageBlocks.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessellon::app {

EditorSection::EditorSection(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
    m_column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(stats::pageFont(13, QFont::DemiBold));
    m_title->setAccessibleName(title);
    m_column->addWidget(m_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    setContent(content);
}

void EditorSection::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        m_column->addWidget(content);
}

void EditorSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    stats::paintSurface(painter, QRectF(rect()), palette());
}

} // namespace tessellon::app

#include "moc_EditorSection.cpp"
