// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/Idea.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace tessellon::app {

// An idea's status as one word in a tinted capsule: "New", "Draft", "Accepted" or "Dismissed".
// Main thread only.
class StatusBadge : public QWidget {
    Q_OBJECT

public:
    enum class Colour { blue, purple, green, secondary };
    struct Look {
        QString text;
        Colour colour;
        friend bool operator==(const Look&, const Look&) = default;
    };
    // A new idea reads "Draft" once it has one; a decided one reads its decision.
    static Look look(const spec::Idea& idea);

    explicit StatusBadge(const spec::Idea& idea, QWidget* parent = nullptr);

    const Look& current() const { return m_look; }
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

} // namespace tessellon::app
