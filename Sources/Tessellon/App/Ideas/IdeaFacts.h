// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"

#include <QWidget>

class QLabel;

namespace tessellon::app {

// When an idea's widget would show up (and, when the idea says, what it would save), one row
// each: a small symbol and the wrapped text, both in the secondary colour. Main thread only.
class IdeaFacts : public QWidget {
    Q_OBJECT

public:
    explicit IdeaFacts(const spec::Idea& idea, QWidget* parent = nullptr);

    // The texts of the rows, top to bottom.
    const QList<QLabel*>& texts() const { return m_texts; }

private:
    QList<QLabel*> m_texts;
};

} // namespace tessellon::app
