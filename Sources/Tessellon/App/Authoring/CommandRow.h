// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/CommandSpec.h"

#include <QWidget>

#include <string>

class QLabel;

namespace tessellon::app {

// One line of the editor's list of what the agent can do with a widget: a bullet in the secondary
// colour, then the command's description, or its name made a title when it has none, wrapped onto
// as many lines as it needs. Main thread only.
class CommandRow : public QWidget {
    Q_OBJECT

public:
    CommandRow(const std::string& name, const spec::CommandSpec& command, QWidget* parent = nullptr);
    // What the row says after its bullet.
    static QString text(const std::string& name, const spec::CommandSpec& command);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};

} // namespace tessellon::app
