// SPDX-License-Identifier: MIT
#include "Tessellon/App/Ideas/IdeaFacts.h"

#include "Tessellon/App/MainWindow/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tessellon::app {

IdeaFacts::IdeaFacts(const spec::Idea& idea, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto addRow = [&](const QString& symbol, const std::string& text) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new SymbolMark(symbol, QColor(), 16, 12, this), 0, Qt::AlignTop);
        auto* label = textLabel(QString::fromStdString(text), systemFont(12), secondaryColor(this), this);
        label->setAccessibleName(label->text());
        row->addWidget(label, 1);
        column->addLayout(row);
        m_texts << label;
    };
    addRow(QStringLiteral("bolt.fill"), idea.trigger);
    if (idea.saves)
        addRow(QStringLiteral("clock.fill"), *idea.saves);
}

} // namespace tessellon::app

#include "moc_IdeaFacts.cpp"
