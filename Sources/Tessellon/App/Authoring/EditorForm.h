// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace tessellon::app {

// The widget editor's form: the destructive action awaiting the user's confirmation, and the
// state and card switch that the preview stage chooses. Each change signal is emitted after the
// value is stored. Main thread only.
class EditorForm : public QObject {
    Q_OBJECT

public:
    enum class Confirming {
        remove, // delete the widget: its folder goes to the Trash
        revert, // revert a changed copy of a library widget to the library's version
    };

    using QObject::QObject;

    const std::optional<Confirming>& confirming() const { return m_confirming; }
    void setConfirming(std::optional<Confirming> confirming);
    const std::optional<std::string>& state() const { return m_state; }
    void setState(std::optional<std::string> state);
    bool showsCard() const { return m_showsCard; }
    void setShowsCard(bool showsCard);

signals:
    void confirmingChanged();
    void stateChanged();
    void showsCardChanged();

private:
    std::optional<Confirming> m_confirming;
    std::optional<std::string> m_state;
    bool m_showsCard = false;
};

} // namespace tessellon::app
