// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/Settings/ChoiceMenu.h"

#include <QLabel>

#include <array>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tessellon::platform {
class Applications;
}
namespace tessellon::widgets {
class IslandSettings;
class WidgetController;
} // namespace tessellon::widgets

namespace tessellon::app {

class AgentSettings;
class IslandModel;
class TessButton;

// A group of the Developer page: a header, rows on a card with dividers between them, and an
// optional footer.
class FormSection : public QWidget {
    Q_OBJECT

public:
    FormSection(const QString& header, const QString& footer = {}, QWidget* parent = nullptr);
    // Removes every row.
    void clear();
    void addRow(QWidget* row);
    int rowCount() const { return int(m_rows.size()); }
    QWidget* row(int index) const { return m_rows[std::size_t(index)]; }

private:
    QVBoxLayout* m_card;
    std::vector<QWidget*> m_rows;
};

// What the Developer page changes besides the widget controller.
struct DeveloperParts {
    IslandModel& island;                          // the island's model: its debug switches
    widgets::IslandSettings* islandWindow = nullptr; // stores them and tells the window; none in tests on a model
    AgentSettings* agents = nullptr;              // the "no agent installed" switch; none without agents
    platform::Applications& opener;               // opens the widgets folder
};

// The Developer page: every loaded widget with a button per preview state that shows it in the
// island, the state tester, the island's debugging switches and animation speed, pretending no
// agent is installed, the widget folders' load errors and a button that opens the widgets folder.
// It owns no setting and reads everything again whenever an owner announces a change. Main
// thread only.
class DeveloperPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr int testerRows = 9;
    static constexpr const char* testerFooter = "Super+1–9 step through the states of the last previewed widget.";

    DeveloperPage(widgets::WidgetController& widgets, DeveloperParts parts, QWidget* parent = nullptr);

    void evaluate();

    FormSection& previewSection() const { return *m_preview; }
    FormSection& testerSection() const { return *m_tester; }
    FormSection& debugSection() const { return *m_debug; }
    FormSection& errorsSection() const { return *m_errors; }
    Switch& testerSwitch() const { return *m_testerSwitch; }
    ChoiceMenu<double>& slowMenu() const { return *m_slow; }
    Switch* noAgentsSwitch() const { return m_noAgents; }
    const std::vector<Switch*>& debugSwitches() const { return m_debugSwitches; }
    TessButton& folderButton() const { return *m_folder; }
    // The texts of the tester's rows under the switch: "label · value" per row.
    std::vector<QString> testerLines() const;
    // The error texts shown; empty when the section says "None".
    std::vector<QString> errorLines() const;

private:
    void showState(const std::string& id, const std::string& state);
    void setDebugSwitch(std::size_t index, bool on);
    void setSlowdown(double factor);
    void rebuildPreview();
    void rebuildTester();
    void rebuildErrors();

    widgets::WidgetController& m_widgets;
    DeveloperParts m_parts;
    FormSection* m_preview;
    FormSection* m_tester;
    FormSection* m_debug;
    FormSection* m_errors;
    Switch* m_testerSwitch;
    ChoiceMenu<double>* m_slow;
    Switch* m_noAgents = nullptr;
    std::vector<Switch*> m_debugSwitches;
    TessButton* m_folder;
    QWidget* m_errorList;
    std::vector<QLabel*> m_errorLabels;
    std::vector<std::pair<QString, QString>> m_testerLines;

    // What the rebuilt parts were built from.
    std::vector<std::pair<std::string, std::vector<std::string>>> m_builtPreview;
    std::vector<std::string> m_builtTester;
    std::vector<std::string> m_builtErrors;
    bool m_built = false;
};

} // namespace tessellon::app
