// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace tessellon::app {

// The widget editor's form: the destructive action awaiting the user's confirmation, the texts of
// the name and description fields, the state and card switch that the preview stage chooses, and
// the page's last failure. Each change signal is emitted after the value is stored. Main thread
// only.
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
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& description() const { return m_description; }
    void setDescription(const QString& description);
    // Stays until a later failure replaces it.
    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(const QString& problem);

signals:
    void confirmingChanged();
    void stateChanged();
    void showsCardChanged();
    void nameChanged();
    void descriptionChanged();
    void problemChanged();

private:
    std::optional<Confirming> m_confirming;
    std::optional<std::string> m_state;
    bool m_showsCard = false;
    QString m_name;
    QString m_description;
    std::optional<QString> m_problem;
};

} // namespace tessellon::app
