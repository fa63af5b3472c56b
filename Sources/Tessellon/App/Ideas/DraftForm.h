// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/WidgetSpec.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::app {

// The draft page's form: the last draft that read, the error of a read before any did, the
// states the preview offers and shows, the card switch, and why the last action failed. A read
// that fails after a good one keeps the good one and shows no error. Every change signal is
// emitted after the value is stored. Main thread only.
class DraftForm : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<spec::WidgetSpec>& spec() const { return m_spec; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::vector<std::string>& states() const { return m_states; }
    const std::optional<std::string>& state() const { return m_state; }
    bool showsCard() const { return m_showsCard; }
    const std::optional<QString>& problem() const { return m_problem; }

    // A draft that read: its widget definition, the states it offers (its preview's list as
    // written, else all its states in plain string order), and the state shown (kept while the
    // definition has it, else the first offered one, else the initial one).
    void loaded(spec::WidgetSpec spec);
    // A read that failed: its error stands only while no draft has read.
    void failed(const QString& error);
    void setState(std::optional<std::string> state);
    void setShowsCard(bool showsCard);
    void setProblem(std::optional<QString> problem);

    // The states a preview of the widget definition offers.
    static std::vector<std::string> offeredStates(const spec::WidgetSpec& spec);

signals:
    void specChanged();
    void loadErrorChanged();
    void statesChanged();
    void stateChanged();
    void showsCardChanged();
    void problemChanged();

private:
    void setLoadError(std::optional<QString> error);

    std::optional<spec::WidgetSpec> m_spec;
    std::optional<QString> m_loadError;
    std::vector<std::string> m_states;
    std::optional<std::string> m_state;
    bool m_showsCard = true;
    std::optional<QString> m_problem;
};

} // namespace tessellon::app
