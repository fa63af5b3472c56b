// SPDX-License-Identifier: MIT
#include "Tessellon/App/Authoring/CommandRow.h"

#include "Tessellon/App/Authoring/PreviewStage.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tessellon::app {

CommandRow::CommandRow(const std::string& name, const spec::CommandSpec& command, QWidget* parent)
    : QWidget(parent)
    , m_label(plainTextLabel(text(name, command), systemFont(13)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Same font on both sides and both at the top: the first baselines line up.
    auto* bullet = plainTextLabel(QStringLiteral("\u2022"), systemFont(13), secondaryColor(this));
    bullet->setAccessibleName(QString());
    bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(bullet, 0, Qt::AlignTop);
    m_label->setParent(this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(m_label, 1, Qt::AlignTop);
    setAccessibleName(m_label->text());
}

QString CommandRow::text(const std::string& name, const spec::CommandSpec& command)
{
    if (command.description)
        return QString::fromStdString(*command.description);
    return PreviewStage::title(name);
}

} // namespace tessellon::app

#include "moc_CommandRow.cpp"
