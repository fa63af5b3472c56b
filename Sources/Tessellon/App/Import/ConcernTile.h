// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/ReviewConcerns.h"
#include "Tessellon/App/MainWindow/WrappedText.h"

#include <QWidget>

namespace tessellon::app {

// One concern of a shared widget as a tile tinted by its level: a badge with its symbol, the
// title, and at most two lines of detail. At least 64 pixels tall. Main thread only.
class ConcernTile : public QWidget {
    Q_OBJECT

public:
    explicit ConcernTile(spec::Concern concern, QWidget* parent = nullptr);

    const spec::Concern& concern() const { return m_concern; }
    WrappedText* detailLabel() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    spec::Concern m_concern;
    WrappedText* m_detail;
};

} // namespace tessellon::app
